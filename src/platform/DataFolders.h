#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirava {

// What decides where Mirava's data may lie: the program's folder and the XDG base-directory
// settings (each empty when unset).
struct SDataPlaces {
    std::filesystem::path programFolder;
    std::string szXdgDataHome;
    std::string szXdgDataDirs;
    std::string szHome;
};

// Answers "where is data folder X" (Effects, EffectsBmps, skin, ...). Tried in order: beside the
// program, so a build folder works with no set-up; ../share/mirava beside the program's folder,
// so an installed tree works wherever it is put; then $XDG_DATA_HOME/mirava and each folder of
// $XDG_DATA_DIRS + /mirava, with the XDG defaults where they are unset.
class CDataFolders {
public:
    explicit CDataFolders(const SDataPlaces& places);
    // The running program's folder and this process's environment.
    static CDataFolders ForThisProgram();

    // Every place where `name` may lie, in the order they are tried, without repeats.
    std::vector<std::filesystem::path> Candidates(std::string_view name) const;
    // The first candidate that is a folder; none when no place has it.
    std::optional<std::filesystem::path> FindFolder(std::string_view name) const;
    // The user's own folder `name` under $XDG_DATA_HOME/mirava, whether it exists or not; none
    // when neither $XDG_DATA_HOME nor $HOME gives an absolute folder.
    std::optional<std::filesystem::path> UserFolder(std::string_view name) const;
    // One line saying that `name` was found nowhere, naming every place looked in.
    std::string NotFoundMessage(std::string_view name) const;

private:
    std::vector<std::filesystem::path> m_roots;
    std::optional<std::filesystem::path> m_userRoot;
};

} // namespace mirava
