#pragma once

#include <cstddef>

namespace mirava {

// Writes all `nBytes` at `pData` to `fd`, again after a partial write or an interruption. False
// with errno set when the file takes no more.
bool WriteAll(int fd, const void* pData, std::size_t nBytes);

} // namespace mirava
