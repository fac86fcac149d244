#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace mirava {

// SIGINT (Ctrl+C in a terminal), SIGTERM and SIGHUP (the terminal closed) as a Qt signal on the
// UI thread, so that they end Mirava through its own shutdown. The handler only writes a byte into
// a pipe; a signal caught before the event loop runs is reported once it does. One per process.
class CStopSignals : public QObject {
    Q_OBJECT

public:
    // Catches the signals from now on; call first thing, before any thread starts.
    static void Catch();

    // Reports the signals caught (after Catch) on this thread's event loop.
    explicit CStopSignals(QObject* pParent = nullptr);
    ~CStopSignals() override;

signals:
    void StopRequested();

private:
    QSocketNotifier* m_pNotifier = nullptr;
};

} // namespace mirava
