/*
 * Scans /proc for a process of the same effective user that maps a given file while none of its
 * readable threads sleeps on a futex inside that mapping. For a candidate process, the lines of
 * its maps file that match the device and inode become address ranges, and the futex address in a
 * thread's syscall file is then compared with those ranges. Nothing is kept between calls. The
 * answer is a snapshot, as processes may map, unmap, wait or exit during the scan.
 */
#include "platform/ProcessMaps.h"

#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mirava {

namespace {

using AddressRange = std::pair<std::uintptr_t, std::uintptr_t>; // start, end (exclusive)

struct SFileId {
    unsigned nMajor;
    unsigned nMinor;
    std::uintmax_t nInode;
};

// Where the process maps the file; maps lines read "start-end perms offset major:minor inode path".
std::vector<AddressRange> MappedRanges(const std::filesystem::path& processFolder,
                                       const SFileId& file) {
    std::vector<AddressRange> ranges;
    std::ifstream maps(processFolder / "maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t nStart = 0;
        std::uintptr_t nEnd = 0;
        unsigned nMajor = 0;
        unsigned nMinor = 0;
        std::uintmax_t nInode = 0;
        // The device is written in hex and the inode in decimal, hence %x and %ju. "7f1000-7f3000
        // rw-s 0 00:1a 77 /x" gives the range 0x7f1000 to 0x7f3000, device 0:26 and inode 77. A
        // line that does not yield all five values is skipped.
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %ju", &nStart, &nEnd,
                        &nMajor, &nMinor, &nInode) == 5 &&
            nInode == file.nInode && nMajor == file.nMajor && nMinor == file.nMinor)
            ranges.emplace_back(nStart, nEnd);
    }
    return ranges;
}

// A thread blocked in futex() on an address in the ranges: "nr arg1 ..." in its syscall file.
bool IsWaitingIn(const std::filesystem::path& threadFolder,
                 const std::vector<AddressRange>& ranges) {
    std::ifstream syscall(threadFolder / "syscall");
    long nNumber = -1;
    std::string szAddress;
    // A thread that is running has the word "running" here instead of a number, so the read fails
    // and it counts as not waiting.
    if (!(syscall >> nNumber >> szAddress) || nNumber != SYS_futex)
        return false;
    const std::uintptr_t nAddress = std::strtoull(szAddress.c_str(), nullptr, 16);
    for (const auto& [nStart, nEnd] : ranges) {
        if (nAddress >= nStart && nAddress < nEnd)
            return true;
    }
    return false;
}

bool IsAnyThreadWaitingIn(const std::filesystem::path& processFolder,
                          const std::vector<AddressRange>& ranges) {
    std::error_code ec;
    for (const auto& thread : std::filesystem::directory_iterator(processFolder / "task", ec)) {
        if (IsWaitingIn(thread.path(), ranges))
            return true;
    }
    return false;
}

bool IsProcessFolder(const std::string& szName) {
    int nPid = 0;
    const auto [ptr, ec] = std::from_chars(szName.data(), szName.data() + szName.size(), nPid);
    // The whole name must be digits: "123" passes, while "12a" stops early and "self" does not
    // parse.
    return ec == std::errc() && ptr == szName.data() + szName.size();
}

} // namespace

bool IsMappedByOtherProcessNotWaitingOnIt(dev_t nDevice, ino_t nInode) {
    const SFileId file{major(nDevice), minor(nDevice), nInode};
    const std::string szSelf = std::to_string(getpid());
    const uid_t nUser = geteuid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string szName = entry.path().filename().string();
        if (!IsProcessFolder(szName) || szName == szSelf)
            continue;
        struct stat info {};
        // A process that exited since the folder was listed fails the stat and is passed over.
        if (stat(entry.path().c_str(), &info) != 0 || info.st_uid != nUser)
            continue;
        const std::vector<AddressRange> ranges = MappedRanges(entry.path(), file);
        if (!ranges.empty() && !IsAnyThreadWaitingIn(entry.path(), ranges))
            return true;
    }
    return false;
}

} // namespace mirava
