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
    CIpcNames names;
    CSharedMemory memory;
    ASSERT_TRUE(memory.OpenOrCreate(names.Section(), 4096, 1000));
    EXPECT_TRUE(memory.WasCreated());
    EXPECT_EQ(memory.GetMappedSize(), 1000u);

    struct stat info {};
    ASSERT_EQ(stat(("/dev/shm" + names.Section()).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4096);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second opener finds it and sees the same bytes.
    CSharedMemory other;
    ASSERT_TRUE(other.OpenOrCreate(names.Section(), 9999, 1000));
    EXPECT_FALSE(other.WasCreated());
    memory.GetView()[999] = 42;
    EXPECT_EQ(other.GetView()[999], 42);
}

TEST(SharedMemory, RefusesASectionSmallerThanTheViewWithEinval) {
    CIpcNames names;
    CSharedMemory small;
    ASSERT_TRUE(small.OpenOrCreate(names.Section(), 100, 100));
    CSharedMemory memory;
    errno = 0;
    EXPECT_FALSE(memory.OpenOrCreate(names.Section(), 4096, 1000));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(memory.IsOpen());
}

TEST(NamedSemaphore, NewOneStartsAtTheGivenValueAndAnExistingOneKeepsItsValue) {
    CIpcNames names;
    CNamedSemaphore first;
    ASSERT_TRUE(first.OpenOrCreate(names.Event(), 1));
    EXPECT_TRUE(first.TimedWait(0ms)); // value 1 -> 0

    CNamedSemaphore second;
    ASSERT_TRUE(second.OpenOrCreate(names.Event(), 1));
    EXPECT_FALSE(second.TimedWait(20ms)) << "opening must not reset the value";
    EXPECT_TRUE(first.Post());
    EXPECT_TRUE(second.TimedWait(0ms));
}

TEST(NamedSemaphore, WaitOnAClosedSemaphoreFailsAtOnce) {
    CNamedSemaphore closed;
    EXPECT_FALSE(closed.TimedWait(1000ms));
    EXPECT_FALSE(closed.Post());
}
