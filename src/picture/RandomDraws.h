#pragma once

#include <cstdint>
#include <cstdlib>

namespace mirava {

// A fast stream of draws in rand()'s range 0..RAND_MAX, for filters that need hundreds of
// thousands of draws per frame (rand() itself costs far more than a frame's budget and shares
// one locked state across threads). The same seed gives the same stream.
class CRandomDraws {
public:
    explicit CRandomDraws(std::uint64_t nSeed) : m_nState(nSeed * 2 + 1) {}

    int Next() {
        // xorshift64*: the high bits are of good quality.
        m_nState ^= m_nState >> 12;
        m_nState ^= m_nState << 25;
        m_nState ^= m_nState >> 27;
        const std::uint64_t nMixed = m_nState * 0x2545F4914F6CDD1DULL;
        return static_cast<int>((nMixed >> 32) % (std::uint64_t{RAND_MAX} + 1));
    }

private:
    std::uint64_t m_nState;
};

} // namespace mirava
