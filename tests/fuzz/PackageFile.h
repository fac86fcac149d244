#pragma once

#include "platform/Log.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace mirava::fuzz {

// The fuzz input as a package file in memory, opened by path as packages are. Returns the path,
// or an empty string when the bytes could not be written.
inline std::string WritePackageFile(const std::uint8_t* pData, std::size_t nSize) {
    static const int nFd = memfd_create("package.eft", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(nFd);
    if (ftruncate(nFd, 0) != 0 || pwrite(nFd, pData, nSize, 0) != ssize_t(nSize))
        return {};
    return path;
}

// Drops the reader's diagnostic lines: most fuzz inputs are broken packages, and their lines
// would only bury the fuzzer's report. For LLVMFuzzerInitialize.
inline void DropDiagnostics() {
    SetLogSink([](const std::string&) {});
}

} // namespace mirava::fuzz
