#pragma once

#include "pipeline/FrameNeed.h"
#include "pipeline/OutputStatus.h"

#include <optional>

namespace mirava {

// One destination of the composed frames: a virtual camera, a file, a pipe. An output says in
// which form it takes the next frame (NextNeed); the output stage makes that form, once for every
// output that asks for it, and the output's Write only moves the bytes and tells how it went.
//
// Threads: Open, NextNeed and Write on the thread that makes the frames (the worker, or the
// offline caller); but an output whose Write may wait (MayWait) writes on a thread of its own in
// real time, where its need is the one it had once open. GetStatus and HasEnded from any thread.
class IFrameOutput {
public:
    virtual ~IFrameOutput() = default;
    // Once, before the first frame; false when the output cannot be used (it then takes none).
    virtual bool Open() = 0;
    // Each frame: the form this output takes it in; none while it takes none (no reader, a
    // device gone). An output that tries to come back (a device reopened) tries here.
    virtual std::optional<SFrameNeed> NextNeed() = 0;
    // The frame in the form asked for, without the selection outline.
    virtual void Write(const SOutputFrame& frame) = 0;
    // True when Write may wait (for a lock, a disk, a pipe): in real time the output then writes
    // on a thread of its own, so that it slows neither the tick nor another output.
    virtual bool MayWait() const { return false; }
    // True once the output takes no more frames for good (a pipe whose reader went away).
    virtual bool HasEnded() const { return false; }
    // What this output tells the user: a virtual camera's name while readers can open it
    // ("Mirava Camera (/dev/video4)"), else what is missing; other outputs a note or nothing.
    virtual SOutputStatus GetStatus() const { return {}; }
};

} // namespace mirava
