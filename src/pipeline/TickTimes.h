#pragma once

#include <chrono>

namespace mirava {

// Receives how long each tick took and, within it, the effects' render pass. Called on the thread
// that makes the frames; an implementation must be safe to read from another thread.
class ITickTimes {
public:
    virtual ~ITickTimes() = default;
    virtual void AddTick(std::chrono::steady_clock::duration tick,
                         std::chrono::steady_clock::duration render) = 0;
};

} // namespace mirava
