/*
 * Checks that a lock on a file has one holder at a time, both between two objects in one process
 * and between two processes. The lock goes with its holder, whether the object is destroyed or the
 * process is killed. Acquire() tells a lock held by another apart from one that cannot be had at
 * all.
 */
#include "platform/InstanceLock.h"

#include "ImageFiles.h"

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace mirava;
using EResult = CInstanceLock::EResult;

TEST(InstanceLock, OneHolderAtATimeAndFreedWhenTheHolderGoes) {
    CTempDir dir;
    const auto file = dir.Path() / INSTANCE_LOCK_NAME;
    {
        // The block ends the life of this lock, which has to be gone before `again` tries the same
        // file.
        CInstanceLock first;
        ASSERT_EQ(first.Acquire(file), EResult::ACQUIRED);
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        CInstanceLock second;
        EXPECT_EQ(second.Acquire(file), EResult::HELD_ELSEWHERE);
        EXPECT_FALSE(second.IsHeld());
    }
    CInstanceLock again;
    EXPECT_EQ(again.Acquire(file), EResult::ACQUIRED);
}

TEST(InstanceLock, AHolderKilledWithSigkillLeavesNoStaleLock) {
    CTempDir dir;
    const auto file = dir.Path() / INSTANCE_LOCK_NAME;
    // The pipe tells the parent when the child has tried for the lock. Without it the parent could
    // get there first.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CInstanceLock lock;
        const char nHeld = lock.Acquire(file) == EResult::ACQUIRED ? 1 : 0;
        if (write(ready[1], &nHeld, 1) != 1)
            _exit(1);
        // The child keeps the lock until it is killed, so no destructor gets a chance to release
        // it.
        pause();
        _exit(0);
    }
    // With its own writing end closed, the parent reads an end of file if the child dies early,
    // instead of waiting for ever.
    close(ready[1]);
    char nHeld = 0;
    ASSERT_EQ(read(ready[0], &nHeld, 1), 1);
    close(ready[0]);
    ASSERT_EQ(nHeld, 1);

    CInstanceLock lock;
    EXPECT_EQ(lock.Acquire(file), EResult::HELD_ELSEWHERE);
    kill(child, SIGKILL);
    // kill() only sends the signal. The child is sure to be gone, and its lock with it, once
    // waitpid() returns.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(lock.Acquire(file), EResult::ACQUIRED);
}

TEST(InstanceLock, RefusesALinkInPlaceOfTheFileAndAFolderItCannotWrite) {
    CTempDir dir;
    const auto target = dir.Path() / "elsewhere";
    const auto link = dir.Path() / INSTANCE_LOCK_NAME;
    // The link points at nothing. Opening it for creation in the usual way would make the target,
    // which is why its absence is checked below.
    std::filesystem::create_symlink(target, link);
    CInstanceLock lock;
    EXPECT_EQ(lock.Acquire(link), EResult::UNAVAILABLE);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(lock.Acquire(dir.Path() / "missing" / INSTANCE_LOCK_NAME), EResult::UNAVAILABLE);
}

TEST(InstanceLock, LivesInTheRuntimeFolderElseInTheTempFolderPerUser) {
    const char* szSaved = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because changing the environment may invalidate the pointer from
    // getenv().
    const std::string saved = szSaved ? szSaved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(CInstanceLock::DefaultLockFile(), "/run/user/4242/Mirava");
    unsetenv("XDG_RUNTIME_DIR");
    const auto fallback = CInstanceLock::DefaultLockFile();
    EXPECT_EQ(fallback.parent_path(), std::filesystem::temp_directory_path());
    // The temporary folder is shared between users, so the user id keeps their lock files apart.
    EXPECT_EQ(fallback.filename(), "Mirava-" + std::to_string(getuid()));
    if (szSaved)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}
