// Where readers find the virtual camera's buffer: the well-known names, or the private ones the
// writer published in the user's runtime folder.

#include "pipeline/VcamLookup.h"

#include "ImageFiles.h"
#include "IpcNames.h"
#include "pipeline/FrameBuffer.h"
#include "platform/SharedMemory.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace mirava;
namespace fs = std::filesystem;

namespace {

// A user id with no account.
constexpr uid_t OTHER_USER = 47011;

// The second, default-made iterator marks the end of the stream, so the whole file comes back with
// its newlines. A file that cannot be opened reads as empty text.
std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class VcamLookup : public testing::Test {
protected:
    // Members are built in the order they are declared, not in the order written here. m_lookup
    // takes its arguments from m_wellKnown and m_runtime, so it has to stay declared after them.
    VcamLookup() : m_lookup({m_wellKnown.Section(), m_wellKnown.Event()}, m_runtime.Path()) {}

    SVcamNames WellKnown() const { return {m_wellKnown.Section(), m_wellKnown.Event()}; }
    fs::path Record() const { return m_runtime.Path() / VCAM_RECORD_FILE; }

    CIpcNames m_wellKnown;
    CIpcNames m_private; // names for a record to point at
    CTempDir m_runtime;
    CVcamLookup m_lookup;
};

} // namespace

TEST_F(VcamLookup, WithoutARecordReadersUseTheWellKnownNamesAndHearNothing) {
    const SVcamFound found = m_lookup.Find();
    EXPECT_EQ(found.names, WellKnown());
    EXPECT_FALSE(found.bPublished);
    EXPECT_EQ(found.note, "");
    // An empty runtime folder path, as when the user has none, is accepted and also ends in the
    // well-known names.
    EXPECT_EQ(CVcamLookup(WellKnown(), "").Find().names, WellKnown());
}

TEST_F(VcamLookup, PrivateNamesAreNewEachTimeAndShowWhoseTheyAre) {
    const SVcamNames first = m_lookup.MakePrivateNames();
    const SVcamNames second = m_lookup.MakePrivateNames();
    EXPECT_NE(first.section, second.section);
    const std::string prefix = m_wellKnown.Section() + "-";
    ASSERT_EQ(first.section.rfind(prefix, 0), 0u) << first.section;
    const std::string token = first.section.substr(prefix.size());
    // Each hexadecimal digit carries 4 bits, so 32 digits make 128.
    EXPECT_EQ(token.size(), 32u) << "128 random bits";
    EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](char c) {
        return std::isdigit(c) || (c >= 'a' && c <= 'f');
    })) << token;
    // The last 33 characters of the section name are the dash and the 32 digits. The event must
    // end in the same ones, so the two names of a pair can be matched by eye.
    EXPECT_EQ(first.event, m_wellKnown.Event() + first.section.substr(first.section.size() - 33));
}

TEST_F(VcamLookup, APublishedRecordIsFollowedWhileItsBufferIsThere) {
    const SVcamNames names{m_private.Section(), m_private.Event()};
    CSharedMemory section;
    // The buffer has to exist before Find() is called: a record alone is not enough to be
    // followed, as the second half of this test shows.
    ASSERT_TRUE(section.CreateNew(names.section, OUTPUT_FRAME_BYTES, OUTPUT_FRAME_BYTES));
    std::string problem;
    const auto published = m_lookup.Publish(names, problem);
    ASSERT_TRUE(published) << problem;
    // The record's text is compared exactly, since the next test writes its records by hand in
    // this form: one key=value line for each name, both ending in a newline.
    EXPECT_EQ(ReadText(Record()), "buffer=" + names.section + "\nevent=" + names.event + "\n");
    struct stat info {};
    ASSERT_EQ(stat(Record().c_str(), &info), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so nothing beyond reading and
    // writing by the owner may be set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    SVcamFound found = m_lookup.Find();
    EXPECT_EQ(found.names, names);
    EXPECT_TRUE(found.bPublished);
    EXPECT_NE(found.note.find("following " + Record().string()), std::string::npos);

    // Its buffer gone (the writer ended without withdrawing it): readers go back to the usual.
    CSharedMemory::Remove(names.section);
    // Only the name is removed; `section` still has its mapping in this test. Find() therefore has
    // to judge by whether the name can still be found, and it does so afresh on this call,
    // although the same lookup followed the record a moment ago.
    found = m_lookup.Find();
    EXPECT_EQ(found.names, WellKnown());
    EXPECT_NE(found.note.find("is gone"), std::string::npos) << found.note;

    // Another writer's record since: withdrawing the first one leaves it.
    const auto replaced = m_lookup.Publish(names, problem);
    // This record has the same names, and so the same text, as the first. Withdraw() must tell the
    // two apart by what Publish() returned, not by their contents.
    ASSERT_TRUE(replaced);
    m_lookup.Withdraw(*published);
    EXPECT_TRUE(fs::exists(Record()));
    m_lookup.Withdraw(*replaced);
    EXPECT_FALSE(fs::exists(Record()));
}

// Each case builds a record, a folder and a buffer that would be followed but for one flaw. The
// expected piece of the note proves that this flaw was the reason, not some slip in the setup.
TEST_F(VcamLookup, ARecordOrBufferNotThisUsersAloneIsNotFollowed) {
    enum class EFlaw {
        RECORD_MODE,
        RECORD_OWNER,
        RECORD_LINK,
        FOLDER_MODE,
        BAD_NAME,
        BUFFER_OWNER
    };
    struct SCase {
        const char* szWhat;
        EFlaw eFlaw;
        const char* szNote;
    };
    const SCase CASES[] = {
        {"a record open to others", EFlaw::RECORD_MODE, "mode 0644"},
        {"a record planted by another user", EFlaw::RECORD_OWNER, "uid 47011"},
        {"a link to a record elsewhere", EFlaw::RECORD_LINK, "symbolic link"},
        {"a runtime folder open to others", EFlaw::FOLDER_MODE, "mode 0755"},
        {"a name out of /dev/shm", EFlaw::BAD_NAME, "does not name"},
        {"a buffer of another user", EFlaw::BUFFER_OWNER, "uid 47011"},
    };
    const bool bRoot = geteuid() == 0;
    for (const SCase& c : CASES) {
        SCOPED_TRACE(c.szWhat);
        const bool bGiveAway = c.eFlaw == EFlaw::RECORD_OWNER || c.eFlaw == EFlaw::BUFFER_OWNER;
        // An ordinary user runs four of the six cases; the two that change an owner are passed
        // over.
        if (bGiveAway && !bRoot)
            continue; // giving a file away needs root
        CIpcNames names;
        // A private buffer of the full frame size is made even for the cases about the record or
        // the folder. Without it the lookup could refuse because the buffer is missing, and the
        // flaw under test would go unchecked.
        const int fd = shm_open(names.Section().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, OUTPUT_FRAME_BYTES), 0);
        if (c.eFlaw == EFlaw::BUFFER_OWNER) {
            ASSERT_EQ(fchown(fd, OTHER_USER, OTHER_USER), 0);
        }
        // Closing the descriptor leaves the shared memory in place under its name, where the
        // lookup can find it.
        close(fd);

        CTempDir runtime;
        const std::string section = c.eFlaw == EFlaw::BAD_NAME ? "/../../etc/x" : names.Section();
        // For the link case the text goes into a file of another name and the link takes the
        // record's place. That file is itself private and well formed, so only the link can be at
        // fault.
        const fs::path written = c.eFlaw == EFlaw::RECORD_LINK ? runtime.Path() / "elsewhere"
                                                               : runtime.Path() / VCAM_RECORD_FILE;
        std::ofstream(written) << "buffer=" << section << "\nevent=" << names.Event() << "\n";
        // The mode is set after writing because the umask has a say in the mode of a newly created
        // file.
        chmod(written.c_str(), c.eFlaw == EFlaw::RECORD_MODE ? 0644 : 0600);
        if (c.eFlaw == EFlaw::RECORD_LINK)
            fs::create_symlink(written, runtime.Path() / VCAM_RECORD_FILE);
        if (c.eFlaw == EFlaw::RECORD_OWNER) {
            ASSERT_EQ(chown(written.c_str(), OTHER_USER, OTHER_USER), 0);
        }
        if (c.eFlaw == EFlaw::FOLDER_MODE)
            chmod(runtime.Path().c_str(), 0755);

        // A fresh lookup is needed here: the fixture's own one looks in m_runtime, where this test
        // puts no record.
        const SVcamFound found = CVcamLookup(WellKnown(), runtime.Path()).Find();
        EXPECT_EQ(found.names, WellKnown());
        EXPECT_FALSE(found.bPublished);
        EXPECT_NE(found.note.find("not following"), std::string::npos) << found.note;
        EXPECT_NE(found.note.find(c.szNote), std::string::npos) << found.note;
    }
}

TEST(VcamNames, GivenNamesTakeTheWellKnownOneForTheOtherAndNoneMeansLookItUp) {
    // No value is distinct from a pair of names: it tells the caller that nothing was asked for
    // and that the record may be consulted.
    EXPECT_EQ(GivenVcamNames("", ""), std::nullopt);
    // The half that was not given is filled in, so a caller who names only one never gets an empty
    // name for the other.
    EXPECT_EQ(GivenVcamNames("/a", ""), (SVcamNames{"/a", VcamEventName()}));
    EXPECT_EQ(GivenVcamNames("", "/b"), (SVcamNames{VcamBufferName(), "/b"}));
    EXPECT_EQ(GivenVcamNames("/a", "/b"), (SVcamNames{"/a", "/b"}));
}
