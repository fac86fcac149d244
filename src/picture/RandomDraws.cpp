#include "picture/RandomDraws.h"

namespace mirava {

namespace {

constexpr int BITS = 64;

// A linear map of the state as the images of its single bits.
using BitMatrix = std::array<std::uint64_t, BITS>;

std::uint64_t Times(const BitMatrix& m, std::uint64_t nState) {
    std::uint64_t nImage = 0;
    for (int nBit = 0; nBit < BITS; ++nBit)
        if ((nState >> nBit) & 1)
            nImage ^= m[static_cast<std::size_t>(nBit)];
    return nImage;
}

// a after b.
BitMatrix Times(const BitMatrix& a, const BitMatrix& b) {
    BitMatrix product;
    for (std::size_t nBit = 0; nBit < BITS; ++nBit)
        product[nBit] = Times(a, b[nBit]);
    return product;
}

} // namespace

CDrawJump::CDrawJump(std::uint64_t nSteps) : m_nSteps(nSteps) {
    BitMatrix power; // the step, squared for each bit of nSteps
    BitMatrix jump;  // the identity, times the powers of nSteps' bits
    for (std::size_t nBit = 0; nBit < BITS; ++nBit) {
        power[nBit] = CRandomDraws::Step(std::uint64_t{1} << nBit);
        jump[nBit] = std::uint64_t{1} << nBit;
    }
    for (; nSteps != 0; nSteps >>= 1) {
        if (nSteps & 1)
            jump = Times(power, jump);
        power = Times(power, power);
    }
    for (std::size_t nByte = 0; nByte < BYTES; ++nByte)
        for (std::size_t nValue = 0; nValue < 256; ++nValue)
            m_byteImages[nByte][nValue] = Times(jump, std::uint64_t{nValue} << (8 * nByte));
}

} // namespace mirava
