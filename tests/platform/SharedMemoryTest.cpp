/*
 * Shared-memory sections and named semaphores are made, opened and removed under names unique to
 * each test. Two objects on the same name stand in for two processes: what one writes or posts,
 * the other must see. The tests separate three ways of opening: create or join, create only, and
 * join only. Failures are checked through errno as well as the result, so errno is cleared before
 * such calls.
 */
#include "platform/SharedMemory.h"

#include "IpcNames.h"
#include "platform/NamedSemaphore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace mirava;
using namespace std::chrono_literals;

TEST(SharedMemory, CreatesOwnerOnlySectionOfTheGivenSizeAndMapsItsStart) {
    // Declared first and so destroyed last: the names are unlinked after the objects using them
    // are gone.
    CIpcNames names;
    CSharedMemory memory;
    // The section is 4096 bytes long, but only its first 1000 are mapped; the two sizes are
    // checked separately below.
    ASSERT_TRUE(memory.OpenOrCreate(names.Section(), 4096, 1000));
    EXPECT_TRUE(memory.WasCreated());
    EXPECT_EQ(memory.GetMappedSize(), 1000u);

    struct stat info {};
    // Linux shows the section as a file in /dev/shm. Its name already begins with a slash, so the
    // two strings simply join.
    ASSERT_EQ(stat(("/dev/shm" + names.Section()).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4096);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second opener finds it and sees the same bytes.
    CSharedMemory other;
    // The size 9999 has no effect on an existing section. Its 4096 bytes are enough for the view
    // of 1000.
    ASSERT_TRUE(other.OpenOrCreate(names.Section(), 9999, 1000));
    EXPECT_FALSE(other.WasCreated());
    // Offset 999 is the last byte of the view, so this also shows that the mapping reaches its
    // full length.
    memory.GetView()[999] = 42;
    EXPECT_EQ(other.GetView()[999], 42);
}

TEST(SharedMemory, RefusesASectionSmallerThanTheViewWithEinval) {
    CIpcNames names;
    CSharedMemory small;
    ASSERT_TRUE(small.OpenOrCreate(names.Section(), 100, 100));
    CSharedMemory memory;
    errno = 0;
    // The section exists with 100 bytes and is not enlarged to the 4096 asked for, so a view of
    // 1000 cannot be had.
    EXPECT_FALSE(memory.OpenOrCreate(names.Section(), 4096, 1000));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(memory.IsOpen());
}

TEST(SharedMemory, CreateNewNeverOpensAnExistingSection) {
    CIpcNames names;
    CSharedMemory first;
    ASSERT_TRUE(first.CreateNew(names.Section(), 4096, 1000));
    EXPECT_TRUE(first.WasCreated());
    // The result is empty when the name does not exist, so it is asserted before it is
    // dereferenced.
    ASSERT_TRUE(CSharedMemory::FindAccess(names.Section()));
    EXPECT_EQ(CSharedMemory::FindAccess(names.Section())->nMode, 0600u);

    CSharedMemory second;
    errno = 0;
    EXPECT_FALSE(second.CreateNew(names.Section(), 4096, 1000));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(second.IsOpen());

    // The name goes; the mapping stays usable.
    CSharedMemory::Remove(names.Section());
    EXPECT_FALSE(CSharedMemory::FindAccess(names.Section()));
    first.GetView()[999] = 42;
    EXPECT_EQ(first.GetView()[999], 42);
}

TEST(NamedSemaphore, CreateNewNeverOpensAnExistingSemaphore) {
    CIpcNames names;
    CNamedSemaphore first;
    ASSERT_TRUE(first.CreateNew(names.Event(), 1));
    CNamedSemaphore second;
    errno = 0;
    EXPECT_FALSE(second.CreateNew(names.Event(), 1));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(second.IsOpen());

    CNamedSemaphore::Remove(names.Event());
    // The value of 1 given at creation is still there to be taken, as removal affects only the
    // name.
    EXPECT_TRUE(first.TimedWait(0ms)) << "still usable once its name is gone";
    // The name is free again, and the object whose first attempt failed can be used for another.
    EXPECT_TRUE(second.CreateNew(names.Event(), 1));
}

TEST(SharedMemory, OpenExistingNeverMakesASection) {
    CIpcNames names;
    CSharedMemory memory;
    errno = 0;
    EXPECT_FALSE(memory.OpenExisting(names.Section(), 1000));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(CSharedMemory::FindAccess(names.Section()));

    CSharedMemory made;
    ASSERT_TRUE(made.CreateNew(names.Section(), 4096, 1000));
    // The same object that failed above now succeeds, so a failed open leaves it reusable.
    ASSERT_TRUE(memory.OpenExisting(names.Section(), 1000));
    EXPECT_FALSE(memory.WasCreated());
    made.GetView()[999] = 42;
    EXPECT_EQ(memory.GetView()[999], 42);
}

TEST(NamedSemaphore, OpenExistingNeverMakesOneAndKeepsTheValue) {
    CIpcNames names;
    CNamedSemaphore event;
    errno = 0;
    EXPECT_FALSE(event.OpenExisting(names.Event()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(event.IsOpen());
    struct stat info {};
    // The C library keeps a named semaphore in /dev/shm as "sem." and the name without its leading
    // slash, which substr drops.
    EXPECT_NE(stat(("/dev/shm/sem." + names.Event().substr(1)).c_str(), &info), 0);

    CNamedSemaphore made;
    ASSERT_TRUE(made.CreateNew(names.Event(), 0));
    ASSERT_TRUE(event.OpenExisting(names.Event()));
    // The value is 0, so this wait fails and takes nothing. The post through the other object then
    // raises it to 1, which the next wait takes.
    EXPECT_FALSE(event.TimedWait(0ms));
    EXPECT_TRUE(made.Post());
    EXPECT_TRUE(event.TimedWait(0ms));
}

TEST(NamedSemaphore, NewOneStartsAtTheGivenValueAndAnExistingOneKeepsItsValue) {
    CIpcNames names;
    CNamedSemaphore first;
    ASSERT_TRUE(first.OpenOrCreate(names.Event(), 1));
    EXPECT_TRUE(first.TimedWait(0ms)); // value 1 -> 0

    CNamedSemaphore second;
    ASSERT_TRUE(second.OpenOrCreate(names.Event(), 1));
    // The first object took the value down to 0. Had the second open applied its own 1, this wait
    // would succeed.
    EXPECT_FALSE(second.TimedWait(20ms)) << "opening must not reset the value";
    EXPECT_TRUE(first.Post());
    EXPECT_TRUE(second.TimedWait(0ms));
}

TEST(NamedSemaphore, WaitOnAClosedSemaphoreFailsAtOnce) {
    CNamedSemaphore closed;
    // Nothing was ever opened here, so both calls must report false.
    EXPECT_FALSE(closed.TimedWait(1000ms));
    EXPECT_FALSE(closed.Post());
}
