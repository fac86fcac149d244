// Watching a device folder for video nodes that come and go, with a folder of our own.

#include "capture/VideoNodeWatch.h"

#include "ImageFiles.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace mirava;

TEST(VideoNodeWatch, TellsOfVideoNodesComingGoingOrChangingOnce) {
    const CTempDir dev;
    const std::filesystem::path& folder = dev.Path();
    CVideoNodeWatch watch(folder);
    ASSERT_TRUE(watch.IsWatching());
    EXPECT_FALSE(watch.TakeChanges());

    std::ofstream(folder / "media0").put('x'); // not a video node
    EXPECT_FALSE(watch.TakeChanges());
    std::ofstream(folder / "video3").put('x');
    EXPECT_TRUE(watch.TakeChanges());
    EXPECT_FALSE(watch.TakeChanges()) << "told once";
    std::filesystem::permissions(folder / "video3", std::filesystem::perms::owner_read);
    EXPECT_TRUE(watch.TakeChanges()) << "udev sets the group after the node appears";
    std::filesystem::remove(folder / "video3");
    EXPECT_TRUE(watch.TakeChanges());

    EXPECT_FALSE(CVideoNodeWatch(folder / "gone").IsWatching()) << "then the list is polled";
}
