#pragma once

#include <cstdint>

namespace mirava {

// Package integers are 32-bit signed, two's complement and little-endian on every machine.
inline std::int32_t FromLittleEndian32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                     (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
}

inline void ToLittleEndian32(std::int32_t nValue, unsigned char* p) {
    const auto u = static_cast<std::uint32_t>(nValue);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

} // namespace mirava
