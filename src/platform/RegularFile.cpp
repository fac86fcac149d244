#include "platform/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {

namespace {

constexpr std::size_t BYTES_PER_MB = std::size_t{1} << 20;

// What kind of thing a path that is not a regular file is, for the user.
const char* DescribeNonFile(mode_t nMode) {
    if (S_ISDIR(nMode))
        return "a folder, not a file";
    if (S_ISFIFO(nMode))
        return "a named pipe, not a file";
    if (S_ISCHR(nMode) || S_ISBLK(nMode))
        return "a device, not a file";
    if (S_ISSOCK(nMode))
        return "a socket, not a file";
    return "not a regular file";
}

std::string DescribeError(int nError) {
    if (nError == ENOENT || nError == ENOTDIR)
        return "no such file";
    std::string text = std::strerror(nError);
    if (!text.empty())
        text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
    return text;
}

std::string DescribeSize(std::size_t nBytes) {
    if (nBytes >= BYTES_PER_MB && nBytes % BYTES_PER_MB == 0)
        return std::to_string(nBytes / BYTES_PER_MB) + " MB";
    return std::to_string(nBytes) + " bytes";
}

} // namespace

int OpenRegularFile(const std::string& path, std::string& problem) {
    // O_NONBLOCK: a FIFO opens at once without a writer (regular files ignore the flag);
    // O_NOCTTY: a terminal never becomes the program's.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd < 0) {
        // A socket cannot be opened at all: it is named for what it is.
        const int nError = errno;
        problem = stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)
                      ? DescribeNonFile(info.st_mode)
                      : DescribeError(nError);
        return -1;
    }
    if (fstat(fd, &info) != 0)
        problem = DescribeError(errno);
    else if (!S_ISREG(info.st_mode))
        problem = DescribeNonFile(info.st_mode);
    else
        return fd;
    close(fd);
    return -1;
}

bool ReadRegularFile(const std::string& path, std::size_t nMaxBytes,
                     std::vector<std::uint8_t>& contents, std::string& problem) {
    const int fd = OpenRegularFile(path, problem);
    if (fd < 0)
        return false;
    struct stat info {};
    fstat(fd, &info);
    contents.clear();
    // One byte past the limit tells a file over it, and a file that grows while it is read.
    contents.resize(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), nMaxBytes) + 1);
    std::size_t nRead = 0;
    bool bOk = true;
    while (nRead <= nMaxBytes) {
        if (nRead == contents.size())
            contents.resize(std::min(2 * contents.size(), nMaxBytes + 1));
        const ssize_t n = read(fd, contents.data() + nRead, contents.size() - nRead);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = DescribeError(errno);
            bOk = false;
            break;
        }
        if (n == 0)
            break;
        nRead += static_cast<std::size_t>(n);
    }
    close(fd);
    if (bOk && nRead > nMaxBytes) {
        problem = "larger than " + DescribeSize(nMaxBytes);
        bOk = false;
    }
    contents.resize(bOk ? nRead : 0);
    return bOk;
}

} // namespace mirava
