#pragma once

#include "pipeline/CameraFrameWriter.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace mirava {

// One camera frame in the handoff, with what a reader needs to know of it.
struct SHandoffSlot {
    std::unique_ptr<std::uint8_t[]> pBytes;
    std::size_t nBytes = 0; // of the frame held
    ECameraFormat eFormat = ECameraFormat::YUY2;
    std::int64_t nTimeNs = 0;    // when it was composed, on the steady clock
    std::uint64_t nSequence = 0; // counts the frames written
};

// The newest frame from one thread to another, and neither ever waits: three slots, the one
// the writer fills, the one the reader reads, and one between them. Publish swaps the filled slot
// into the middle; Take swaps the middle out when it holds a frame the reader has not had. A slow
// reader skips frames, and nothing queues up.
class CFrameHandoff {
public:
    // Slots of `nCapacity` bytes each, left untouched until written.
    explicit CFrameHandoff(std::size_t nCapacity);

    // Writer thread: the slot to fill, then Publish to hand it over.
    SHandoffSlot& GetWriteSlot() { return m_slots[m_nWrite]; }
    void Publish();
    // Reader thread: the newest published frame not taken yet, else nullptr. It stays the
    // reader's until the next Take.
    const SHandoffSlot* Take();

private:
    static constexpr unsigned FRESH = 4; // beside the middle slot's index: not taken yet

    std::array<SHandoffSlot, 3> m_slots;
    unsigned m_nWrite = 0; // the writer's alone
    unsigned m_nRead = 1;  // the reader's alone
    std::atomic<unsigned> m_middle{2};
};

} // namespace mirava
