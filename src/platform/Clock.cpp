/*
 * Reads milliseconds counted from an arbitrary start, so only differences between two readings
 * mean anything.
 */
#include "platform/Clock.h"

#include <chrono>

namespace mirava {

std::int64_t CSteadyClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CSteadyClock& CSteadyClock::Instance() {
    static CSteadyClock clock;
    return clock;
}

} // namespace mirava
