/*
 * Checks the order in which places are searched for a data folder: beside the program, in the
 * share folder next to the program's folder, in the user's data home, then in the data folders of
 * the list. The table-driven test lays real folders out below a temporary one and expects the
 * first hit. The others check only the paths and messages worked out from given settings, so
 * nothing has to exist on disk.
 */
#include "platform/DataFolders.h"

#include "ImageFiles.h"

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace mirava;
namespace fs = std::filesystem;

namespace {

// The places a data folder can be in, laid out below one temporary folder.
enum class EPlace { BESIDE, SHARE, XDG_HOME, HOME_DEFAULT, XDG_DIR_1, XDG_DIR_2 };

struct SLookupCase {
    const char* szName;
    bool bXdgDataHomeSet; // else only $HOME gives the data home
    // The places where the folder is really made; the remaining ones must be passed over without
    // an error.
    std::vector<EPlace> folders;
    std::vector<EPlace> files; // a file of the folder's name, which is no folder
    // Empty when the search should find nothing.
    std::optional<EPlace> expected;
};

// googletest finds this function by the type's namespace and prints the case's name in place of
// the raw bytes of the struct.
void PrintTo(const SLookupCase& row, std::ostream* pOut) {
    *pOut << row.szName;
}

class DataFoldersLookup : public testing::TestWithParam<SLookupCase> {
protected:
    fs::path Root(EPlace place) const {
        // Below the temporary folder, in the order of EPlace.
        static const char* const PLACE_FOLDERS[] = {"prefix/bin",       "prefix/share/mirava",
                                                    "data-home/mirava", "home/.local/share/mirava",
                                                    "dir1/mirava",      "dir2/mirava"};
        // The value of the place is the index: XDG_DIR_1 is 4 and gives dir1/mirava. A new place
        // needs its path at the same position, or the later ones shift.
        return m_tmp.Path() / PLACE_FOLDERS[static_cast<int>(place)];
    }

    // These are the bare settings: the lookup itself has to derive prefix/share from prefix/bin
    // and add "mirava" to the data folders. An empty string means not set. The slash at the end of
    // dir2 must make no difference to the path found.
    SDataPlaces Places(bool bXdgDataHomeSet) const {
        const std::string tmp = m_tmp.Path().string();
        // A relative entry in the list is invalid and ignored.
        return {tmp + "/prefix/bin", bXdgDataHomeSet ? tmp + "/data-home" : "",
                tmp + "/dir1:relative/dir:" + tmp + "/dir2/", tmp + "/home"};
    }

    CTempDir m_tmp;
};

} // namespace

TEST_P(DataFoldersLookup, FindsTheFirstPlaceThatHasTheFolder) {
    const SLookupCase& row = GetParam();
    // The program's own folder exists in every case, also where it holds nothing.
    fs::create_directories(Root(EPlace::BESIDE));
    for (EPlace place : row.folders)
        fs::create_directories(Root(place) / "Effects");
    for (EPlace place : row.files) {
        // The folder around it has to be made first, since opening a file for writing creates no
        // folders.
        fs::create_directories(Root(place));
        std::ofstream(Root(place) / "Effects") << "not a folder";
    }

    const CDataFolders folders(Places(row.bXdgDataHomeSet));
    const auto found = folders.FindFolder("Effects");
    if (row.expected) {
        // The check must stop the test here, as the next line uses the value.
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, Root(*row.expected) / "Effects");
    } else {
        EXPECT_FALSE(found);
    }
}

// The first three cases each drop the winner of the one before, so that the next place in the
// order comes to light. Where the data home is set, a folder in its default place is not even
// looked at: XdgDataHomeSetHidesTheDefault has one there, yet the result is dir2. The function at
// the end makes the case names part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Places, DataFoldersLookup,
    testing::Values(
        SLookupCase{"BesideTheProgram",
                    true,
                    {EPlace::BESIDE, EPlace::SHARE, EPlace::XDG_HOME, EPlace::XDG_DIR_1},
                    {},
                    EPlace::BESIDE},
        SLookupCase{"ShareBesideTheProgramsFolder",
                    true,
                    {EPlace::SHARE, EPlace::XDG_HOME, EPlace::XDG_DIR_1},
                    {},
                    EPlace::SHARE},
        SLookupCase{
            "XdgDataHome", true, {EPlace::XDG_HOME, EPlace::XDG_DIR_1}, {}, EPlace::XDG_HOME},
        SLookupCase{"XdgDataHomeDefaultBelowHome",
                    false,
                    {EPlace::HOME_DEFAULT, EPlace::XDG_DIR_1},
                    {},
                    EPlace::HOME_DEFAULT},
        SLookupCase{"XdgDataHomeSetHidesTheDefault",
                    true,
                    {EPlace::HOME_DEFAULT, EPlace::XDG_DIR_2},
                    {},
                    EPlace::XDG_DIR_2},
        SLookupCase{
            "FirstXdgDataDir", true, {EPlace::XDG_DIR_1, EPlace::XDG_DIR_2}, {}, EPlace::XDG_DIR_1},
        SLookupCase{"LaterXdgDataDir", true, {EPlace::XDG_DIR_2}, {}, EPlace::XDG_DIR_2},
        SLookupCase{"AFileOfThatNameIsPassedOver",
                    true,
                    {EPlace::XDG_DIR_1},
                    {EPlace::BESIDE, EPlace::SHARE},
                    EPlace::XDG_DIR_1},
        SLookupCase{"NoneFound", true, {}, {EPlace::XDG_HOME}, std::nullopt}),
    [](const auto& test) { return std::string(test.param.szName); });

TEST(DataFolders, CandidatesInOrderWithXdgDefaultsAndNoRepeats) {
    // Installed in /usr: ../share/mirava is also the second default data folder.
    const CDataFolders folders({"/usr/bin", "", "", "/home/ada"});
    // Three places come from the program and the home folder and two from the default list, but
    // /usr/share/mirava is in both. It keeps its earlier position, which leaves four.
    const std::vector<fs::path> expected = {"/usr/bin/skin", "/usr/share/mirava/skin",
                                            "/home/ada/.local/share/mirava/skin",
                                            "/usr/local/share/mirava/skin"};
    EXPECT_EQ(folders.Candidates("skin"), expected);
    // This is where the user's own folder belongs, whether or not it exists yet.
    EXPECT_EQ(folders.UserFolder("Effects"), fs::path("/home/ada/.local/share/mirava/Effects"));
}

TEST(DataFolders, RelativeXdgSettingsAreIgnored) {
    // With a relative data home and no home folder, there is no place for the user's own data. The
    // list goes straight from the program's share folder to /srv/data, and UserFolder() has
    // nothing to give.
    const CDataFolders folders({"/opt/mirava/bin", "relative/home", "relative:/srv/data", ""});
    const std::vector<fs::path> expected = {"/opt/mirava/bin/skin", "/opt/mirava/share/mirava/skin",
                                            "/srv/data/mirava/skin"};
    EXPECT_EQ(folders.Candidates("skin"), expected);
    EXPECT_FALSE(folders.UserFolder("Effects"));
}

TEST(DataFolders, NotFoundMessageNamesEveryPlaceLookedIn) {
    const CDataFolders folders({"/opt/mirava/bin", "/home/ada/data", "/srv/a:/srv/b", ""});
    // The places are named in the order of the search. "mirava" is added below the data folders
    // but not beside the program.
    EXPECT_EQ(folders.NotFoundMessage("EffectsBmps"),
              "no folder \"EffectsBmps\" found; looked in /opt/mirava/bin/EffectsBmps, "
              "/opt/mirava/share/mirava/EffectsBmps, /home/ada/data/mirava/EffectsBmps, "
              "/srv/a/mirava/EffectsBmps, /srv/b/mirava/EffectsBmps");
}
