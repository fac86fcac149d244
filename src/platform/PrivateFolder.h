#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace mirava {

// Which file a name stood for when it was written, to tell it from one put there later.
struct SFileIdentity {
    dev_t nDevice = 0;
    ino_t nInode = 0;
};

// Who besides the user may touch a CPrivateFolder and the files read from it.
enum class EFolderPrivacy {
    OWNER_ONLY,    // neither group nor others may open them: $XDG_RUNTIME_DIR, frames' names
    OWNER_CHANGES, // others may read but only the user may change them: settings
};

// A folder that is this user's alone, such as $XDG_RUNTIME_DIR: a directory owned by the
// effective user that neither group nor others may open (or, for settings, change). It is
// checked once, when opened, and every later step works on that open folder, so a folder put in
// its place afterwards is never used. Files in it are written whole and read only when they
// pass the same check. Not thread-safe; one owner thread.
class CPrivateFolder {
public:
    // Opens `path` when it is such a folder; otherwise IsOpen() is false and GetProblem() says
    // why.
    explicit CPrivateFolder(const std::filesystem::path& path,
                            EFolderPrivacy ePrivacy = EFolderPrivacy::OWNER_ONLY);
    ~CPrivateFolder();
    CPrivateFolder(const CPrivateFolder&) = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;

    bool IsOpen() const { return m_nFd >= 0; }
    const std::filesystem::path& GetPath() const { return m_path; }
    const std::string& GetProblem() const { return m_problem; }

    // Writes `text` as the file `name`, whole: a new file of mode 0600 renamed over the old one,
    // so a reader sees the old text or the new, never a part. The written file, or nothing with
    // errno set.
    std::optional<SFileIdentity> WriteWhole(const std::string& name, const std::string& text);
    // The text of `name` when it is a regular file (not a link) that passes the folder's check
    // and is at most `nMaxBytes` long. Otherwise nothing, and `why` says why; `why` stays empty
    // when there is no such file.
    std::optional<std::string> ReadPrivate(const std::string& name, std::size_t nMaxBytes,
                                           std::string& why) const;
    // Whether `name` is a socket (not a link to one) of this user's alone.
    bool IsPrivateSocket(const std::string& name) const;
    // Removes `name` when it is still the file `written`, not one that replaced it since.
    void RemoveIfSame(const std::string& name, const SFileIdentity& written);
    // Removes `name`, whatever it is.
    void Remove(const std::string& name);

private:
    bool Passes(const struct stat& info) const;

    std::filesystem::path m_path;
    EFolderPrivacy m_ePrivacy;
    int m_nFd = -1;
    std::string m_problem;
};

} // namespace mirava
