/*
 * Opens a folder once, checks its owner and mode on the open descriptor, and reaches the files in
 * it relative to that descriptor. A folder that fails leaves the descriptor at -1 and a reason in
 * m_problem, and every later operation then fails or does nothing. Writing goes through a
 * temporary file and a rename and returns the file's identity, which RemoveIfSame takes to
 * recognise that file again.
 */
#include "platform/PrivateFolder.h"

#include "platform/ObjectAccess.h"
#include "platform/RandomToken.h"
#include "platform/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {

CPrivateFolder::CPrivateFolder(const std::filesystem::path& path, EFolderPrivacy ePrivacy)
    : m_path(path), m_ePrivacy(ePrivacy) {
    if (path.empty() || !path.is_absolute()) {
        m_problem = "no absolute folder given";
        return;
    }
    const int nFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFd < 0) {
        m_problem = path.string() + " cannot be opened (" + std::strerror(errno) + ")";
        return;
    }
    // fstat examines the folder that was actually opened, where a second lookup by path could
    // reach another one. m_nFd is set only after the check, so IsOpen also means that it passed.
    struct stat info {};
    if (fstat(nFd, &info) != 0 || !Passes(info)) {
        m_problem = path.string() + " belongs to " + DescribeAccess(AccessOf(info));
        close(nFd);
        return;
    }
    m_nFd = nFd;
}

bool CPrivateFolder::Passes(const struct stat& info) const {
    return m_ePrivacy == EFolderPrivacy::OWNER_ONLY ? IsPrivateToUser(AccessOf(info))
                                                    : IsChangeableOnlyByUser(AccessOf(info));
}

CPrivateFolder::~CPrivateFolder() {
    if (m_nFd >= 0)
        close(m_nFd);
}

std::optional<SFileIdentity> CPrivateFolder::WriteWhole(const std::string& name,
                                                        const std::string& text) {
    const std::string token = RandomToken(8);
    if (m_nFd < 0 || token.empty()) {
        errno = m_nFd < 0 ? EBADF : EIO;
        return std::nullopt;
    }
    // The random part keeps temporary files of different writers apart, and O_EXCL fails rather
    // than reuse one that exists. It lies in the same folder because a rename cannot cross file
    // systems.
    const std::string temporary = "." + name + "." + token;
    const int fd = openat(m_nFd, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    // The umask may have cleared bits; the mode must be exactly owner read-write.
    const bool bWritten =
        fchmod(fd, 0600) == 0 && WriteAll(fd, text.data(), text.size()) && fstat(fd, &info) == 0;
    // Saved because close may change errno; the same is done around unlinkat below, so the caller
    // sees the error that stopped the write.
    const int nError = errno;
    close(fd);
    if (bWritten && renameat(m_nFd, temporary.c_str(), m_nFd, name.c_str()) == 0)
        return SFileIdentity{info.st_dev, info.st_ino};
    const int nRenameError = bWritten ? errno : nError;
    unlinkat(m_nFd, temporary.c_str(), 0);
    errno = nRenameError;
    return std::nullopt;
}

std::optional<std::string> CPrivateFolder::ReadPrivate(const std::string& name,
                                                       std::size_t nMaxBytes,
                                                       std::string& why) const {
    why.clear();
    if (m_nFd < 0) {
        why = m_problem;
        return std::nullopt;
    }
    // Not blocking: a pipe put in the file's place must not stall the opening.
    const int fd = openat(m_nFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW reports a link in the last part of the name as ELOOP. A missing file leaves
        // `why` empty, which is how callers tell absence from refusal.
        if (errno == ELOOP)
            why = "it is a symbolic link";
        else if (errno != ENOENT)
            why = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return std::nullopt;
    }
    struct stat info {};
    std::string text;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        why = "it is not a regular file";
    else if (!Passes(info))
        why = "it belongs to " + DescribeAccess(AccessOf(info));
    else if (static_cast<std::size_t>(info.st_size) > nMaxBytes)
        why = "it is longer than " + std::to_string(nMaxBytes) + " bytes";
    else {
        // One byte more than allowed shows a file that grew after fstat: with a limit of 100, a
        // read that returns 101 is refused.
        text.resize(nMaxBytes + 1);
        const ssize_t nRead = read(fd, text.data(), text.size());
        if (nRead < 0 || static_cast<std::size_t>(nRead) > nMaxBytes)
            why = "it cannot be read whole";
        text.resize(nRead < 0 ? 0 : static_cast<std::size_t>(nRead));
    }
    close(fd);
    // `why` doubles as the failure flag, so every refusal above must set it; an empty file gives
    // an empty string, not nothing.
    if (!why.empty())
        return std::nullopt;
    return text;
}

// Asks for owner-only access even when the folder was opened with OWNER_CHANGES.
bool CPrivateFolder::IsPrivateSocket(const std::string& name) const {
    struct stat info {};
    return m_nFd >= 0 && fstatat(m_nFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISSOCK(info.st_mode) && IsPrivateToUser(AccessOf(info));
}

void CPrivateFolder::RemoveIfSame(const std::string& name, const SFileIdentity& written) {
    struct stat info {};
    // Both numbers must match, since an inode number is unique only within its device.
    if (m_nFd >= 0 && fstatat(m_nFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        info.st_dev == written.nDevice && info.st_ino == written.nInode)
        unlinkat(m_nFd, name.c_str(), 0);
}

void CPrivateFolder::Remove(const std::string& name) {
    // The result is ignored, so a name that is already gone is no error.
    if (m_nFd >= 0)
        unlinkat(m_nFd, name.c_str(), 0);
}

} // namespace mirava
