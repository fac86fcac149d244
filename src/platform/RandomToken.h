#pragma once

#include <cstddef>
#include <string>

namespace mirava {

// `nBytes` bytes from the kernel's random source (getrandom) as lower-case hex, for names that
// nobody else can guess; empty when the source fails.
std::string RandomToken(std::size_t nBytes = 16);

} // namespace mirava
