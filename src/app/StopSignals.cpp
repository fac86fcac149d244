/*
 * Carries stop signals from the handler to Qt's event loop through a non-blocking pipe. Catch must
 * precede the constructor, which sets up no notifier without the pipe.
 */
#include "app/StopSignals.h"

#include "platform/StopSignalWait.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mirava {

namespace {

int g_pipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char nByte = 1;
    // write is async-signal-safe; a full pipe drops the byte, but those already in it still wake
    // the notifier.
    [[maybe_unused]] const ssize_t nWritten = write(g_pipe[1], &nByte, 1);
}

} // namespace

void CStopSignals::Catch() {
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int nSignal : STOP_SIGNAL_NUMBERS)
        sigaction(nSignal, &action, nullptr);
}

CStopSignals::CStopSignals(QObject* pParent) : QObject(pParent) {
    if (g_pipe[0] < 0)
        return;
    m_pNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] {
        // Emptying the pipe merges several waiting signals into one StopRequested; read returns -1
        // once nothing is left.
        char buffer[16];
        while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        emit StopRequested();
    });
}

CStopSignals::~CStopSignals() {
    // A signal from now on ends the process the default way.
    for (const int nSignal : STOP_SIGNAL_NUMBERS)
        std::signal(nSignal, SIG_DFL);
}

} // namespace mirava
