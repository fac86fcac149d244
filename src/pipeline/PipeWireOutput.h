#pragma once

#include "pipeline/FrameOutput.h"
#include "platform/InstanceLock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

namespace mirava {

struct SPipeWireSettings {
    std::string szNodeName = "mirava_camera";    // stable: readers save it to find the camera again
    std::string szDescription = "Mirava Camera"; // what readers list
    cv::Size size{CAMERA_OUTPUT_WIDTH, CAMERA_OUTPUT_HEIGHT};
    int nFramesPerSecond = 20;
    std::chrono::milliseconds retryDelay{2000}; // between attempts to reach PipeWire
};

// The virtual camera that PipeWire programs list (the camera portal and the apps behind it,
// browsers, OBS, GStreamer): a Video/Source node with the role Camera, published in the user's
// PipeWire session with no kernel module and no root. It offers fixed formats (CAMERA_FORMATS)
// at one size and rate in packed shared-memory buffers; the first reader's choice is the form it
// asks the output stage for, and only while someone streams.
//
// Connecting, negotiating and handing buffers over run on PipeWire's own thread loop, which Open
// starts and the destructor joins; the tick never waits for it. Each tick converts the frame into
// a newest-frame hand-off and wakes the loop, which copies the newest frame into a free PipeWire
// buffer and runs one graph cycle: a slow reader gets the newest frame, never a queue.
//
// PipeWire going away (a crash, a session restart) is said in the status, and the node is
// published again once PipeWire is back: one attempt every retryDelay. Without PipeWire at all
// the status says "no PipeWire" and the attempts go on quietly.
//
// Threads: Open() and Write() on the frame thread; the rest from any thread.
class CPipeWireOutput final : public IFrameOutput {
public:
    explicit CPipeWireOutput(SPipeWireSettings settings = {});
    ~CPipeWireOutput() override;
    CPipeWireOutput(const CPipeWireOutput&) = delete;
    CPipeWireOutput& operator=(const CPipeWireOutput&) = delete;

    // Starts PipeWire's thread, which connects; false only when that thread cannot be made.
    // The node takes the settings' name unless another copy of Mirava publishes one under it;
    // then the first name free of "mirava_camera_2", "mirava_camera_3", ... ("Mirava Camera 2",
    // ...), so that readers can tell the two apart.
    bool Open() override;
    // The readers' format at the node's size while one streams; none otherwise.
    std::optional<SFrameNeed> NextNeed() override;
    void Write(const SOutputFrame& frame) override;
    // Live as "Mirava Camera (PipeWire)"; "no PipeWire"; lost while PipeWire is away.
    SOutputStatus GetStatus() const override;

    // The format readers stream now; none while no one streams.
    std::optional<EFrameFormat> GetStreamingFormat() const;
    // Frames taken on the tick, and those handed to PipeWire.
    long GetConvertedFrames() const;
    long GetSentFrames() const;

    // One frame for the readers, with what they need to know of it.
    struct SNodeFrame {
        std::unique_ptr<std::uint8_t[]> pBytes;
        std::size_t nBytes = 0; // of the frame held
        EFrameFormat eFormat = EFrameFormat::YUY2;
        std::int64_t nTimeNs = 0;    // when it was composed, on the steady clock
        std::uint64_t nSequence = 0; // counts the frames written
    };

private:
    class CNode;

    // Names the node after the first claim it can take; a claim that cannot be made leaves the
    // name as it is.
    void ClaimName();

    SPipeWireSettings m_settings;
    CInstanceLock m_nameClaim;
    std::unique_ptr<CNode> m_pNode;
    std::size_t m_nFrameCapacity; // of every SNodeFrame
    SNodeFrame m_made;            // frame thread
    std::atomic<std::uint64_t> m_nSequence{0};
};

} // namespace mirava
