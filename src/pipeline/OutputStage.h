#pragma once

#include "pipeline/FrameConversions.h"
#include "pipeline/FrameOutput.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

class CThreadedOutput;

// Where every composed frame leaves: the outputs, each taking the frame in the form it asks for,
// made once for all the outputs that ask for it (CFrameConversions). With `bOwnThreads` (real
// time) an output whose writes may wait writes on a thread of its own (CThreadedOutput), so that
// no output can slow the tick or another output.
//
// Threads: Add before Open; Open, Deliver and Close on the thread that makes the frames;
// GetStatuses from any thread once the outputs are added.
class COutputStage {
public:
    explicit COutputStage(bool bOwnThreads) : m_bOwnThreads(bOwnThreads) {}

    // Outputs take the frames in the order they were added.
    void Add(std::unique_ptr<IFrameOutput> pOutput);
    // Opens every output; false when one cannot be used. The frames go to the others in any case.
    bool Open();
    // Hands `composed` (blue-green-red, rows from the top) to every output that takes a frame now.
    void Deliver(const cv::Mat& composed);
    // Writes what waits on the outputs' own threads and ends those threads: after the last frame.
    void Close();

    std::vector<SOutputStatus> GetStatuses() const;
    const CFrameConversions& GetConversions() const { return m_conversions; }

private:
    const bool m_bOwnThreads;
    std::vector<std::unique_ptr<IFrameOutput>> m_outputs;
    std::vector<CThreadedOutput*> m_threaded; // among m_outputs
    CFrameConversions m_conversions;
    std::uint64_t m_nFrames = 0;
};

} // namespace mirava
