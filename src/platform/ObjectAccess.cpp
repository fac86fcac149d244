/*
 * Reduces a stat result to owner and permission bits, judges those against the effective user, and
 * puts them into words for messages.
 */
#include "platform/ObjectAccess.h"

#include <cstdio>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace mirava {

namespace {

constexpr mode_t GROUP_AND_OTHERS = 077;
// The looser mask tests write bits alone: mode 0644 passes with it, but fails with 077 because of
// its read bits.
constexpr mode_t GROUP_AND_OTHERS_WRITE = 022;

std::string UserName(uid_t nUser) {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* pFound = nullptr;
    // No entry, or one too large for the buffer, gives an empty name, and DescribeAccess then
    // shows the uid alone.
    if (getpwuid_r(nUser, &entry, buffer.data(), buffer.size(), &pFound) != 0 || !pFound)
        return {};
    return pFound->pw_name;
}

} // namespace

SObjectAccess AccessOf(const struct stat& info) {
    // The mask drops the file type: a regular file's 0100600 becomes 0600.
    return {info.st_uid, static_cast<mode_t>(info.st_mode & 07777)};
}

bool IsPrivateToUser(const SObjectAccess& access) {
    return access.nOwner == geteuid() && (access.nMode & GROUP_AND_OTHERS) == 0;
}

bool IsChangeableOnlyByUser(const SObjectAccess& access) {
    return access.nOwner == geteuid() && (access.nMode & GROUP_AND_OTHERS_WRITE) == 0;
}

std::string DescribeAccess(const SObjectAccess& access) {
    const std::string name = UserName(access.nOwner);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(access.nMode));
    const std::string uid = "uid " + std::to_string(access.nOwner);
    return (name.empty() ? uid : "user '" + name + "' (" + uid + ")") + ", mode " + mode;
}

} // namespace mirava
