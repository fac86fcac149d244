#pragma once

#include <array>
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
        m_nState = Step(m_nState);
        return DrawOf(m_nState);
    }

    // The state, so that stretches of the stream can be drawn side by side (see CDrawJump).
    std::uint64_t GetState() const { return m_nState; }
    void SetState(std::uint64_t nState) { m_nState = nState; }

    // xorshift64*: the high bits of the multiplied state are of good quality.
    static std::uint64_t Step(std::uint64_t nState) {
        nState ^= nState >> 12;
        nState ^= nState << 25;
        nState ^= nState >> 27;
        return nState;
    }
    static int DrawOf(std::uint64_t nState) {
        const std::uint64_t nMixed = nState * 0x2545F4914F6CDD1DULL;
        return static_cast<int>((nMixed >> 32) % (std::uint64_t{RAND_MAX} + 1));
    }

private:
    std::uint64_t m_nState;
};

// The state nSteps draws ahead of a given one, without drawing them. A step only shifts and
// XORs the state's bits, so any number of steps is one 64x64 bit matrix; it is kept as the
// image of every value of each of the state's eight bytes.
class CDrawJump {
public:
    explicit CDrawJump(std::uint64_t nSteps);

    std::uint64_t GetSteps() const { return m_nSteps; }
    std::uint64_t Apply(std::uint64_t nState) const {
        std::uint64_t nJumped = 0;
        for (std::size_t nByte = 0; nByte < BYTES; ++nByte)
            nJumped ^= m_byteImages[nByte][(nState >> (8 * nByte)) & 0xff];
        return nJumped;
    }

private:
    static constexpr std::size_t BYTES = 8;
    std::uint64_t m_nSteps;
    std::array<std::array<std::uint64_t, 256>, BYTES> m_byteImages;
};

} // namespace mirava
