/*
 * Builds a signal set and takes signals from one synchronously, with a time limit.
 */
#include "platform/StopSignalWait.h"

namespace mirava {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int nSignal : STOP_SIGNAL_NUMBERS)
        sigaddset(&set, nSignal);
    return set;
}

bool WaitForSignal(const sigset_t& set, std::chrono::milliseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    // 1500 ms splits into 1 s and 500,000,000 ns, since tv_nsec must stay below one second.
    const timespec wait{seconds.count(), std::chrono::nanoseconds(time - seconds).count()};
    return sigtimedwait(&set, nullptr, &wait) > 0;
}

} // namespace mirava
