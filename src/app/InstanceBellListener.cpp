/*
 * Answers other copies over a local socket: Listen binds the server inside the private folder,
 * each new connection reaches Answer, and a caller that sends the expected bytes raises Rung
 * before it is dropped.
 */
#include "app/InstanceBellListener.h"

#include "platform/InstanceBell.h"
#include "platform/PrivateFolder.h"

#include <cstring>

#include <QLocalSocket>
#include <QTimer>

namespace mirava {

namespace {

// A caller that says nothing, or something else, is let go after this long.
constexpr int RING_WAIT_MS = 1000;

} // namespace

CInstanceBellListener::CInstanceBellListener(QObject* pParent) : QObject(pParent) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &CInstanceBellListener::Answer);
}

bool CInstanceBellListener::Listen(const CPrivateFolder& folder) {
    if (!folder.IsOpen())
        return false;
    const QString szBell = QString::fromStdString((folder.GetPath() / INSTANCE_BELL_NAME).string());
    QLocalServer::removeServer(szBell);
    return m_server.listen(szBell);
}

void CInstanceBellListener::Answer() {
    while (QLocalSocket* pCaller = m_server.nextPendingConnection()) {
        connect(pCaller, &QLocalSocket::disconnected, pCaller, &QObject::deleteLater);
        connect(pCaller, &QLocalSocket::readyRead, this, [this, pCaller] {
            const qint64 nLength = static_cast<qint64>(std::strlen(INSTANCE_BELL_RING));
            // The bytes may arrive in pieces; a short message stays buffered until the next
            // readyRead.
            if (pCaller->bytesAvailable() < nLength)
                return;
            if (pCaller->read(nLength) == INSTANCE_BELL_RING)
                emit Rung();
            // Aborting raises disconnected, which deletes the socket. The timer below has the
            // socket as its context, so it goes too.
            pCaller->abort();
        });
        QTimer::singleShot(RING_WAIT_MS, pCaller, &QLocalSocket::abort);
    }
}

} // namespace mirava
