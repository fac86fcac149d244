#include "pipeline/FrameHandoff.h"

#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

using namespace mirava;

namespace {

constexpr std::size_t FRAME_BYTES = 4096;

// Fills the write slot with a frame whose every byte tells its sequence number, and hands it over.
void PublishFrame(CFrameHandoff& handoff, std::uint64_t nSequence) {
    SHandoffSlot& slot = handoff.GetWriteSlot();
    std::memset(slot.pBytes.get(), static_cast<int>(nSequence % 251), FRAME_BYTES);
    slot.nBytes = FRAME_BYTES;
    slot.nSequence = nSequence;
    handoff.Publish();
}

bool IsWhole(const SHandoffSlot& slot) {
    for (std::size_t i = 0; i < slot.nBytes; ++i) {
        if (slot.pBytes[i] != slot.nSequence % 251)
            return false;
    }
    return true;
}

} // namespace

TEST(FrameHandoff, TheReaderGetsTheNewestFrameOnceAndNeverAQueue) {
    CFrameHandoff handoff(FRAME_BYTES);
    EXPECT_EQ(handoff.Take(), nullptr) << "nothing published yet";
    for (std::uint64_t n = 1; n <= 3; ++n)
        PublishFrame(handoff, n);
    const SHandoffSlot* pSlot = handoff.Take();
    ASSERT_NE(pSlot, nullptr);
    EXPECT_EQ(pSlot->nSequence, 3u) << "the frames before it are skipped";
    EXPECT_TRUE(IsWhole(*pSlot));
    EXPECT_EQ(handoff.Take(), nullptr) << "a frame is taken once";

    // The frame taken stays as it is while the writer goes on.
    PublishFrame(handoff, 4);
    PublishFrame(handoff, 5);
    EXPECT_EQ(pSlot->nSequence, 3u);
    EXPECT_TRUE(IsWhole(*pSlot));
    pSlot = handoff.Take();
    ASSERT_NE(pSlot, nullptr);
    EXPECT_EQ(pSlot->nSequence, 5u);
}

// The frame thread and PipeWire's thread at full speed: every frame taken is whole, and newer
// than the one before.
TEST(FrameHandoff, FramesTakenWhileTheWriterRunsAreWholeAndInOrder) {
    CFrameHandoff handoff(FRAME_BYTES);
    constexpr std::uint64_t FRAMES = 20000;
    std::atomic<bool> bDone{false};
    std::thread writer([&] {
        for (std::uint64_t n = 1; n <= FRAMES; ++n)
            PublishFrame(handoff, n);
        bDone = true;
    });
    std::uint64_t nLast = 0;
    long nTaken = 0;
    bool bAllWhole = true;
    bool bInOrder = true;
    while (!bDone || nLast < FRAMES) {
        if (const SHandoffSlot* pSlot = handoff.Take()) {
            bAllWhole = bAllWhole && IsWhole(*pSlot);
            bInOrder = bInOrder && pSlot->nSequence > nLast;
            nLast = pSlot->nSequence;
            ++nTaken;
        }
    }
    writer.join();
    EXPECT_TRUE(bAllWhole);
    EXPECT_TRUE(bInOrder);
    EXPECT_EQ(nLast, FRAMES) << "the last frame always arrives";
    EXPECT_GT(nTaken, 0);
}
