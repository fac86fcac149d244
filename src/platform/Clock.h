#pragma once

#include <cstdint>

namespace mirava {

// Millisecond clock of the engine. Animations and timing read time only through this interface,
// so tests and the headless renderer can drive it.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::int64_t NowMs() const = 0;
};

// Monotonic wall clock (steady_clock); unaffected by changes of the system time.
class CSteadyClock final : public IClock {
public:
    std::int64_t NowMs() const override;
    static CSteadyClock& Instance();
};

// A clock that only moves when told to: tests and the renderer's virtual time.
class CManualClock final : public IClock {
public:
    explicit CManualClock(std::int64_t nStartMs = 0) : m_nNowMs(nStartMs) {}
    std::int64_t NowMs() const override { return m_nNowMs; }
    void Set(std::int64_t nMs) { m_nNowMs = nMs; }
    void Advance(std::int64_t nMs) { m_nNowMs += nMs; }

private:
    std::int64_t m_nNowMs;
};

} // namespace mirava
