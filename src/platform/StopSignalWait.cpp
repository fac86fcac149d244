/*
 * Builds the set of stop signals and takes a pending one with sigtimedwait, up to a time limit.
 */
#include "platform/StopSignalWait.h"

namespace mirava {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

bool WaitForSignal(const sigset_t& signals, std::chrono::milliseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    // The nanoseconds must stay below one second, so 1500 ms becomes 1 s and 500000000 ns.
    const timespec wait{seconds.count(), std::chrono::nanoseconds(time - seconds).count()};
    return sigtimedwait(&signals, nullptr, &wait) > 0;
}

} // namespace mirava
