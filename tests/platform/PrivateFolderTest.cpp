/*
 * Checks a folder that serves only when it belongs to this user alone, and the reading, writing
 * and removing of small files in it. Most cases come from tables: each builds a fresh temporary
 * folder with one flaw and looks for a piece of the reason given. Writing returns a mark of the
 * file written, and removal needs that mark, so one writer cannot remove what another has put in
 * its place since.
 */
#include "platform/PrivateFolder.h"

#include "Bounded.h"
#include "ImageFiles.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace mirava;
namespace fs = std::filesystem;

namespace {

// A user id with no account.
constexpr uid_t OTHER_USER = 47011;

void WriteFile(const fs::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path) << text;
    // The umask can only take bits away from a new file, so the exact mode is set afterwards.
    chmod(path.c_str(), mode);
}

// Hidden files are listed too, so a leftover temporary file would show whatever its name.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST(PrivateFolder, OpensOnlyADirectoryOfThisUsersAlone) {
    struct SCase {
        const char* szWhat;
        mode_t mode;
        bool bOtherOwner; // needs root
        bool bFile;
        const char* szProblem; // empty when it opens
    };
    const SCase CASES[] = {
        {"owner-only folder", 0700, false, false, ""},
        {"folder open to its group", 0750, false, false, "mode 0750"},
        {"folder open to others", 0701, false, false, "mode 0701"},
        {"another user's owner-only folder", 0700, true, false, "uid 47011"},
        {"a file", 0600, false, true, "cannot be opened"},
    };
    for (const SCase& c : CASES) {
        SCOPED_TRACE(c.szWhat);
        if (c.bOtherOwner && geteuid() != 0)
            continue; // giving a folder away needs root
        CTempDir tmp;
        const fs::path path = tmp.Path() / "run";
        if (c.bFile) {
            WriteFile(path, "", c.mode);
        } else {
            ASSERT_EQ(mkdir(path.c_str(), c.mode), 0);
        }
        // mkdir() is subject to the umask: with 077, the 0750 asked for would become 0700 and the
        // case would test nothing.
        chmod(path.c_str(), c.mode);
        if (c.bOtherOwner) {
            // Root can open anyone's folder, so the refusal must come from comparing owners, not
            // from a failed open.
            ASSERT_EQ(chown(path.c_str(), OTHER_USER, OTHER_USER), 0);
        }
        const CPrivateFolder folder(path);
        EXPECT_EQ(folder.IsOpen(), *c.szProblem == '\0');
        // An empty text is found in any string, so for the folder that opens it is the line before
        // that decides.
        EXPECT_NE(folder.GetProblem().find(c.szProblem), std::string::npos) << folder.GetProblem();
    }
    // A path has to be absolute; an empty one is refused in the same way.
    EXPECT_FALSE(CPrivateFolder("").IsOpen());
    EXPECT_FALSE(CPrivateFolder("relative/run").IsOpen());
}

TEST(PrivateFolder, WritesWholeOwnerOnlyFilesAndRemovesOnlyTheOneItWrote) {
    CTempDir tmp;
    CPrivateFolder folder(tmp.Path());
    ASSERT_TRUE(folder.IsOpen()) << folder.GetProblem();
    // A umask that would leave the owner unable to read the file back.
    const mode_t previous = umask(0277);
    const auto first = folder.WriteWhole("record", "one\n");
    const auto second = folder.WriteWhole("record", "two\n");
    // The umask belongs to the whole process, so it is put back before any check can leave the
    // test early.
    umask(previous);
    ASSERT_TRUE(first && second);

    struct stat info {};
    ASSERT_EQ(stat((tmp.Path() / "record").c_str(), &info), 0);
    // A file created with mode 0600 under the umask 0277 would come out as 0400. Finding 0600
    // shows that the mode was set apart from the umask.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::string why;
    EXPECT_EQ(folder.ReadPrivate("record", 100, why), "two\n") << why;
    EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{"record"}) << "no temporary file left";

    // Both files had the same name, so the name alone cannot decide: the mark of the first no
    // longer fits what is there.
    folder.RemoveIfSame("record", *first);
    EXPECT_TRUE(fs::exists(tmp.Path() / "record")) << "replaced since: not the one to remove";
    folder.RemoveIfSame("record", *second);
    EXPECT_FALSE(fs::exists(tmp.Path() / "record"));
}

TEST(PrivateFolder, ReadsOnlyARegularFileOfThisUsersAloneAndNeverWaits) {
    enum class EKind { MISSING, REGULAR, LINK, PIPE };
    struct SCase {
        const char* szWhat;
        EKind eKind;
        mode_t mode;
        bool bOtherOwner; // needs root
        std::size_t nBytes;
        const char* szWhy; // empty: no reason given
    };
    const SCase CASES[] = {
        {"no file", EKind::MISSING, 0600, false, 10, ""},
        {"open to others", EKind::REGULAR, 0644, false, 10, "mode 0644"},
        {"open to its group", EKind::REGULAR, 0640, false, 10, "mode 0640"},
        {"another user's", EKind::REGULAR, 0600, true, 10, "uid 47011"},
        {"a link to a private file", EKind::LINK, 0600, false, 10, "symbolic link"},
        {"a pipe nobody writes", EKind::PIPE, 0600, false, 10, "not a regular file"},
        {"longer than asked", EKind::REGULAR, 0600, false, 10000, "longer than"},
    };
    for (const SCase& c : CASES) {
        SCOPED_TRACE(c.szWhat);
        if (c.bOtherOwner && geteuid() != 0)
            continue;
        CTempDir tmp;
        const fs::path path = tmp.Path() / "record";
        if (c.eKind == EKind::REGULAR)
            WriteFile(path, std::string(c.nBytes, 'x'), c.mode);
        if (c.eKind == EKind::LINK) {
            // The file behind the link is one that could be read by itself, so the link is the
            // only ground for refusal.
            WriteFile(tmp.Path() / "elsewhere", "x", 0600);
            fs::create_symlink(tmp.Path() / "elsewhere", path);
        }
        if (c.eKind == EKind::PIPE) {
            ASSERT_EQ(mkfifo(path.c_str(), c.mode), 0);
        }
        if (c.bOtherOwner) {
            ASSERT_EQ(chown(path.c_str(), OTHER_USER, OTHER_USER), 0);
        }
        const CPrivateFolder folder(tmp.Path());
        // Old text is left in on purpose: a missing file must clear it. An empty reason is how a
        // caller tells "nothing there" from "there, but refused".
        std::string why = "stale";
        std::optional<std::string> text;
        // Opening a pipe that nobody writes to would normally block, so the time limit turns a
        // hang into a failure. The limit of 100 bytes refuses the file of 10000 outright; its
        // beginning is not handed back.
        FinishWithin(std::chrono::seconds(10), "reading the record",
                     [&] { text = folder.ReadPrivate("record", 100, why); });
        EXPECT_FALSE(text);
        EXPECT_NE(why.find(c.szWhy), std::string::npos) << why;
        EXPECT_EQ(why.empty(), *c.szWhy == '\0') << why;
    }
}
