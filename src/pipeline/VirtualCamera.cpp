/*
 * Assembles the outputs of the virtual camera: the shared buffer is always present and first, and
 * the PipeWire node and the loopback device follow when their flags are set.
 */
#include "pipeline/VirtualCamera.h"

#include "pipeline/FrameBufferOutput.h"
#include "pipeline/SharedFrameBuffer.h"

namespace mirava {

std::vector<std::unique_ptr<IFrameOutput>>
MakeVirtualCamera(const SVirtualCameraSettings& settings) {
    std::vector<std::unique_ptr<IFrameOutput>> outputs;
    // Given names are passed on as a pair; otherwise the buffer's default constructor is used.
    outputs.push_back(std::make_unique<CFrameBufferOutput>(
        settings.bufferNames ? std::make_unique<CSharedFrameBuffer>(settings.bufferNames->section,
                                                                    settings.bufferNames->event)
                             : std::make_unique<CSharedFrameBuffer>()));
    if (settings.bPipeWire)
        outputs.push_back(std::make_unique<CPipeWireOutput>(settings.pipeWire));
    if (settings.bLoopback)
        outputs.push_back(std::make_unique<CLoopbackOutput>(settings.loopback));
    return outputs;
}

} // namespace mirava
