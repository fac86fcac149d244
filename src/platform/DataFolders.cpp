/*
 * Settles an ordered list of root folders without repeats once, in the constructor, and answers
 * later questions by appending a folder name to those roots. Of the queries, only FindFolder looks
 * at the disk; the others build paths or text from what is stored. The per-user root is also kept
 * by itself, so UserFolder never falls back to the program's or the system's folders. No method
 * changes the roots after construction, so a later change of the environment goes unnoticed.
 */
#include "platform/DataFolders.h"

#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace mirava {

namespace {

namespace fs = std::filesystem;

// Mirava's folder below every XDG data folder, and below share/ of an installed tree.
constexpr const char* DATA_SUBFOLDER = "mirava";
// $XDG_DATA_DIRS when it is unset or empty, the freedesktop.org default.
constexpr const char* DEFAULT_XDG_DATA_DIRS = "/usr/local/share:/usr/share";

// Without "." or ".." parts and without a trailing separator, so equal places compare equal.
fs::path Normal(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    // lexically_normal keeps a trailing separator, which reads as an empty file name: "/opt/app/"
    // is cut to its parent "/opt/app", while "/" has no relative part and stays as it is.
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

// An XDG folder setting; freedesktop.org rules a relative one invalid, to be ignored.
std::optional<fs::path> AbsoluteFolder(std::string_view text) {
    const fs::path path(text);
    if (text.empty() || !path.is_absolute())
        return std::nullopt;
    return Normal(path);
}

std::optional<fs::path> DataHome(const SDataPlaces& places) {
    if (auto home = AbsoluteFolder(places.szXdgDataHome))
        return home;
    if (auto home = AbsoluteFolder(places.szHome))
        return *home / ".local" / "share";
    return std::nullopt;
}

// Splits at colons and drops empty and relative entries: "/a::b:/c" gives /a and /c. The default
// replaces only an empty setting, so a setting with no usable entry gives no folders.
std::vector<fs::path> DataDirs(std::string_view setting) {
    if (setting.empty())
        setting = DEFAULT_XDG_DATA_DIRS;
    std::vector<fs::path> dirs;
    while (!setting.empty()) {
        // After the last colon find returns npos, which min turns into the length of the rest; the
        // same cap below keeps remove_prefix within the text.
        const std::size_t nEnd = std::min(setting.find(':'), setting.size());
        if (auto dir = AbsoluteFolder(setting.substr(0, nEnd)))
            dirs.push_back(*dir);
        setting.remove_prefix(std::min(nEnd + 1, setting.size()));
    }
    return dirs;
}

// The first occurrence keeps its place, so a repeated folder stays at its higher priority.
void AddOnce(std::vector<fs::path>& roots, const fs::path& root) {
    if (std::find(roots.begin(), roots.end(), root) == roots.end())
        roots.push_back(root);
}

// Turns the null of an unset variable into "", since a std::string must not be built from null.
const char* Environment(const char* szName) {
    const char* szValue = std::getenv(szName);
    return szValue ? szValue : "";
}

} // namespace

CDataFolders::CDataFolders(const SDataPlaces& places) {
    if (!places.programFolder.empty()) {
        const fs::path program = Normal(places.programFolder);
        AddOnce(m_roots, program);
        // Resolved by text alone: /opt/m/bin gives /opt/m/share/mirava, whether or not that folder
        // exists.
        AddOnce(m_roots, Normal(program / ".." / "share" / DATA_SUBFOLDER));
    }
    if (const auto home = DataHome(places)) {
        m_userRoot = *home / DATA_SUBFOLDER;
        AddOnce(m_roots, *m_userRoot);
    }
    for (const fs::path& dir : DataDirs(places.szXdgDataDirs))
        AddOnce(m_roots, dir / DATA_SUBFOLDER);
}

CDataFolders CDataFolders::ForThisProgram() {
    return CDataFolders({ProgramFolder(), Environment("XDG_DATA_HOME"),
                         Environment("XDG_DATA_DIRS"), Environment("HOME")});
}

std::vector<fs::path> CDataFolders::Candidates(std::string_view name) const {
    std::vector<fs::path> candidates;
    candidates.reserve(m_roots.size());
    for (const fs::path& root : m_roots)
        candidates.push_back(root / name);
    return candidates;
}

std::optional<fs::path> CDataFolders::FindFolder(std::string_view name) const {
    // The error_code overload does not throw, so a candidate that cannot be examined is passed
    // over and the next one is tried.
    std::error_code error;
    for (const fs::path& candidate : Candidates(name))
        if (fs::is_directory(candidate, error))
            return candidate;
    return std::nullopt;
}

std::optional<fs::path> CDataFolders::UserFolder(std::string_view name) const {
    if (!m_userRoot)
        return std::nullopt;
    return *m_userRoot / name;
}

std::string CDataFolders::NotFoundMessage(std::string_view name) const {
    std::string message = "no folder \"" + std::string(name) + "\" found; looked in ";
    const auto candidates = Candidates(name);
    for (std::size_t i = 0; i < candidates.size(); ++i)
        message += (i == 0 ? "" : ", ") + candidates[i].string();
    if (candidates.empty())
        message += "no place at all: the program's folder, $HOME and the XDG folders are unknown";
    return message;
}

} // namespace mirava
