#pragma once

#include "pipeline/FrameBuffer.h"

#include <vector>

namespace mirava {

// An output buffer in ordinary memory that is always free: for running the pipeline where no
// virtual camera is wanted but the output copy should still be made (benchmarks).
class CMemoryFrameBuffer final : public IFrameBuffer {
public:
    bool Open() override { return true; }
    bool Lock() override { return true; }
    bool Unlock() override { return true; }
    std::uint8_t* GetView() override { return m_bytes.data(); }

private:
    std::vector<std::uint8_t> m_bytes = std::vector<std::uint8_t>(OUTPUT_FRAME_BYTES);
};

} // namespace mirava
