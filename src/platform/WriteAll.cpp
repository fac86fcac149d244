/*
 * Repeats write from where the last one stopped until the whole buffer is out or an error ends it.
 */
#include "platform/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace mirava {

bool WriteAll(int fd, const void* pData, std::size_t nBytes) {
    const auto* pBytes = static_cast<const unsigned char*>(pData);
    std::size_t nDone = 0;
    while (nDone < nBytes) {
        const ssize_t nWritten = write(fd, pBytes + nDone, nBytes - nDone);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten < 0)
            return false;
        // A zero return sets no errno, so one is set here, and the loop cannot spin.
        if (nWritten == 0) {
            errno = EIO;
            return false;
        }
        nDone += static_cast<std::size_t>(nWritten);
    }
    return true;
}

} // namespace mirava
