#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mirava {

// The SHA-256 of nSize bytes at pData as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string Sha256Hex(const std::uint8_t* pData, std::size_t nSize);

} // namespace mirava
