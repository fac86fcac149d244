#pragma once

#include <QLocalServer>
#include <QObject>

namespace mirava {

class CPrivateFolder;

// The running copy's side of the instance bell (platform/InstanceBell.h): listens on the bell in
// a folder of this user's alone and tells when another copy rings it. UI thread only.
class CInstanceBellListener : public QObject {
    Q_OBJECT

public:
    explicit CInstanceBellListener(QObject* pParent = nullptr);

    // Listens on the bell in `folder`, replacing a bell left by a copy that ended without
    // removing it (the caller holds the instance lock, so no copy listens there). False when the
    // folder is not open or the socket cannot be made.
    bool Listen(const CPrivateFolder& folder);

signals:
    void Rung();

private:
    void Answer();

    QLocalServer m_server;
};

} // namespace mirava
