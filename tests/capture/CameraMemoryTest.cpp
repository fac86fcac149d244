// The camera chosen last, kept between runs: written whole in a folder only the user may change,
// and anything Mirava did not write there for this user ignored.

#include "capture/CameraMemory.h"

#include "ImageFiles.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace mirava;
namespace fs = std::filesystem;

namespace {

// A user id with no account.
constexpr uid_t OTHER_USER = 47011;

// The path is one fixed node, so a test can check that it does not come back from the kept file.
SVideoDevice Camera(const std::string& szName, const std::string& szBus) {
    SVideoDevice device;
    device.szPath = "/dev/video3";
    device.szName = szName;
    device.szBus = szBus;
    return device;
}

} // namespace

TEST(CameraMemory, RemembersTheNameAndBusInAFolderItMakesOwnerOnly) {
    CTempDir home;
    // Neither "config" nor "mirava" exists yet, so Remember has to make both levels.
    const fs::path folder = home.Path() / "config" / "mirava";
    const CCameraMemory memory(folder);
    EXPECT_FALSE(memory.Recall()) << "nothing kept yet";
    ASSERT_TRUE(memory.Remember(Camera("Integrated Camera: Integrated C", "usb-0000:00:14.0-6")));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask leaves only the permission bits, since st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The second camera must replace the first. It is read back through a new object, so the
    // answer can only come from the folder.
    ASSERT_TRUE(memory.Remember(Camera("HD Webcam", "usb-0000:00:14.0-1")));
    const auto recalled = CCameraMemory(folder).Recall();
    ASSERT_TRUE(recalled);
    EXPECT_EQ(recalled->szName, "HD Webcam");
    EXPECT_EQ(recalled->szBus, "usb-0000:00:14.0-1");
    EXPECT_TRUE(recalled->szPath.empty()) << "the node number is not kept";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"camera"}) << "no temporary file is left";

    // The file holds one value per line, so a name with a line break could not be read back as it
    // was. An empty folder path means there is nowhere to keep anything.
    EXPECT_FALSE(memory.Remember(Camera("Two\nlines", "usb-1")));
    EXPECT_FALSE(CCameraMemory({}).Remember(Camera("HD Webcam", "usb-1")));
    EXPECT_FALSE(CCameraMemory({}).Recall());
}

TEST(CameraMemory, IgnoresWhatItDidNotWriteForThisUser) {
    struct SCase {
        const char* szWhat;
        std::string text;
        mode_t mode;
        bool bOtherOwner; // needs root
    };
    const std::string kept = "# Mirava: the camera chosen last\nname=Cam\nbus=usb-1\n";
    const SCase cases[] = {
        {"kept by Mirava", kept, 0600, false},
        {"empty", "", 0600, false},
        {"another program's", "name=Cam\nbus=usb-1\n", 0600, false},
        {"without a name", "# Mirava: the camera chosen last\nbus=usb-1\n", 0600, false},
        {"readable by others, as settings usually are", kept, 0644, false},
        {"others may change it", kept, 0620, false},
        {"anybody may change it", kept, 0666, false},
        {"another user's", kept, 0600, true},
        {"too long", kept + std::string(5000, '#'), 0600, false},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.szWhat);
        if (test.bOtherOwner && geteuid() != 0)
            continue;
        CTempDir folder;
        const fs::path file = folder.Path() / "camera";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the mode changes and Recall reads.
        std::ofstream(file) << test.text;
        // Set outright, because the mode a new file gets depends on the umask.
        chmod(file.c_str(), test.mode);
        if (test.bOtherOwner) {
            ASSERT_EQ(chown(file.c_str(), OTHER_USER, OTHER_USER), 0);
        }
        const auto recalled = CCameraMemory(folder.Path()).Recall();
        // Only the exact text counts, and no write bit for group or others: 0644 & 022 is 0 and is
        // read, 0620 & 022 is 020 and is ignored.
        EXPECT_EQ(recalled.has_value(),
                  test.text == kept && (test.mode & 022) == 0 && !test.bOtherOwner);
    }
    // A link in the file's place, and a folder others may change, are not read either; a folder
    // others may only read, as ~/.config usually is, is used.
    CTempDir folder;
    // The link's target would be accepted by itself, so only the link can be the reason for the
    // refusal. Renaming the same file into place then shows that it is read.
    std::ofstream(folder.Path() / "real") << kept;
    chmod((folder.Path() / "real").c_str(), 0600);
    fs::create_symlink(folder.Path() / "real", folder.Path() / "camera");
    EXPECT_FALSE(CCameraMemory(folder.Path()).Recall());
    fs::remove(folder.Path() / "camera");
    fs::rename(folder.Path() / "real", folder.Path() / "camera");
    EXPECT_TRUE(CCameraMemory(folder.Path()).Recall());
    chmod(folder.Path().c_str(), 0755);
    EXPECT_TRUE(CCameraMemory(folder.Path()).Recall());
    EXPECT_TRUE(CCameraMemory(folder.Path()).Remember(Camera("Cam", "usb-1")));
    // 0775 adds the group's write bit to 0755, which alone must stop both reading and writing.
    chmod(folder.Path().c_str(), 0775);
    EXPECT_FALSE(CCameraMemory(folder.Path()).Recall());
    EXPECT_FALSE(CCameraMemory(folder.Path()).Remember(Camera("Cam", "usb-1")));
}
