/*
 * Checks how the writer's side of the shared frame buffer opens, locks and reports failure. Each
 * test takes its own section and semaphore names, plays the reader or an earlier writer with the
 * raw shared memory and semaphore classes, and then opens a CSharedFrameBuffer on the same names.
 * The results are read from outside the class, through the files under /dev/shm and the
 * semaphore's count, where 1 means free and 0 means taken. Open comes before Lock, and Unlock
 * succeeds only after a Lock that did.
 */
#include "pipeline/SharedFrameBuffer.h"

#include "ImageFiles.h"
#include "IpcNames.h"
#include "platform/Log.h"
#include "platform/NamedSemaphore.h"
#include "platform/SharedMemory.h"

#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <string_view>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

// Returns the semaphore's count, or -1 when it cannot be opened. No O_CREAT is passed, so asking
// about a missing semaphore does not create it.
int SemaphoreValue(const std::string& name) {
    sem_t* pSem = sem_open(name.c_str(), 0);
    int nValue = -1;
    if (pSem != SEM_FAILED) {
        sem_getvalue(pSem, &nValue);
        sem_close(pSem);
    }
    return nValue;
}

} // namespace

// What the virtual camera relies on, besides the per-user suffix of the names.
static_assert(std::string_view(VCAM_BUFFER_NAME) == "/VCAMBUFFER");
static_assert(std::string_view(VCAM_EVENT_NAME) == "/VCAMBUFFEREVENT");
// Four times OUTPUT_FRAME_BYTES (4 x 230400), so a section made by the writer is larger than the
// one frame it must at least hold.
static_assert(VCAM_SECTION_BYTES == 921600u);
static_assert(OUTPUT_FRAME_BYTES == 230400u);

TEST(SharedFrameBuffer, WithNoReaderOpenCreatesAnOwnerOnlySectionAndAFreeLock) {
    CIpcNames names;
    CSharedFrameBuffer buffer(names.Section(), names.Event());
    ASSERT_TRUE(buffer.Open());
    ASSERT_NE(buffer.GetView(), nullptr);

    struct stat info {};
    // Linux shows a shared memory object as a file in /dev/shm. The section name brings its own
    // leading slash, so it is simply appended.
    ASSERT_EQ(stat(("/dev/shm" + names.Section()).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 921600);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // glibc keeps a named semaphore as "sem." followed by the name without its slash, hence
    // substr(1).
    ASSERT_EQ(stat(("/dev/shm/sem." + names.Event().substr(1)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(SemaphoreValue(names.Event()), 1);

    ASSERT_TRUE(buffer.Lock());
    EXPECT_EQ(SemaphoreValue(names.Event()), 0);
    EXPECT_TRUE(buffer.Unlock());
    EXPECT_EQ(SemaphoreValue(names.Event()), 1);
}

TEST(SharedFrameBuffer, OpensWhatAReaderMadeAndKeepsItsState) {
    CIpcNames names;
    // The reader came first: a section of exactly one frame, and the lock taken.
    CSharedMemory readerSection;
    // Exactly one frame, a quarter of what the writer would create itself, so the size shows later
    // whose section is in use.
    ASSERT_TRUE(
        readerSection.OpenOrCreate(names.Section(), OUTPUT_FRAME_BYTES, OUTPUT_FRAME_BYTES));
    // A pattern that a cleared or replaced section would not show.
    std::memset(readerSection.GetView(), 7, OUTPUT_FRAME_BYTES);
    CNamedSemaphore readerEvent;
    ASSERT_TRUE(readerEvent.OpenOrCreate(names.Event(), 1));
    // Takes the count from 1 to 0 without waiting, as a reader holding the lock would.
    ASSERT_TRUE(readerEvent.TimedWait(0ms));

    CSharedFrameBuffer buffer(names.Section(), names.Event(), 30ms);
    ASSERT_TRUE(buffer.Open());
    struct stat info {};
    ASSERT_EQ(stat(("/dev/shm" + names.Section()).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(OUTPUT_FRAME_BYTES)) << "not re-created";
    EXPECT_EQ(buffer.GetView()[123], 7);
    EXPECT_EQ(SemaphoreValue(names.Event()), 0) << "the reader's state is kept";

    // While the reader holds the lock the writer drops the frame instead of waiting.
    EXPECT_FALSE(buffer.Lock());
    // The failed Lock itself counts the dropped frame.
    EXPECT_EQ(buffer.GetDroppedFrames(), 1);
    EXPECT_FALSE(buffer.Unlock());
    EXPECT_EQ(SemaphoreValue(names.Event()), 0) << "a lock not taken is never posted";

    // The reader lets go, the count returns to 1 and the writer can lock again.
    readerEvent.Post();
    EXPECT_TRUE(buffer.Lock());
    EXPECT_TRUE(buffer.Unlock());
    EXPECT_FALSE(buffer.Unlock()) << "a second unlock would make the lock count two";
    EXPECT_EQ(SemaphoreValue(names.Event()), 1);
}

TEST(SharedFrameBuffer, ASectionTooSmallGivesTheMessageAndNoOutput) {
    CIpcNames names;
    CSharedMemory readerSection;
    ASSERT_TRUE(readerSection.OpenOrCreate(names.Section(), 1000, 1000));

    CSharedFrameBuffer buffer(names.Section(), names.Event());
    std::vector<std::string> lines;
    // The sink writes into the local `lines`, so the previous one has to be restored before the
    // test ends.
    const LogSink previous = SetLogSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_FALSE(buffer.Open());
    SetLogSink(previous);
    EXPECT_EQ(lines, std::vector<std::string>{"Could not map view of file (22).\n"});
    EXPECT_EQ(buffer.GetView(), nullptr);
    EXPECT_FALSE(buffer.Lock());
    // -1 means that no semaphore of this name exists.
    EXPECT_EQ(SemaphoreValue(names.Event()), -1) << "the semaphore is not created after failing";
}

TEST(SharedFrameBuffer, AtTheUsualNamesItRemovesARecordLeftBehindThatWouldLeadReadersAway) {
    // A writer that ended without withdrawing its private names left them and their record.
    CIpcNames names;
    CIpcNames left;
    CTempDir runtime;
    // Looks for a published record in a folder of the test's own, with the first pair of names as
    // the usual ones.
    const CVcamLookup lookup({names.Section(), names.Event()}, runtime.Path());
    CSharedMemory leftSection;
    ASSERT_TRUE(leftSection.CreateNew(left.Section(), VCAM_SECTION_BYTES, OUTPUT_FRAME_BYTES));
    std::string problem;
    ASSERT_TRUE(lookup.Publish({left.Section(), left.Event()}, problem)) << problem;
    // Makes sure the record is found before Open, otherwise the last check would prove nothing.
    ASSERT_TRUE(lookup.Find().bPublished);

    CSharedFrameBuffer buffer(lookup);
    std::vector<std::string> lines;
    const LogSink previous = SetLogSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(buffer.Open());
    SetLogSink(previous);
    // Removing the record is part of a normal opening, so nothing is logged.
    EXPECT_EQ(lines, std::vector<std::string>{});
    EXPECT_EQ(buffer.GetOpenStatus(), "");
    EXPECT_EQ(buffer.GetNames(), (SVcamNames{names.Section(), names.Event()}));
    EXPECT_FALSE(lookup.Find().bPublished) << "readers come to the usual names";
}
