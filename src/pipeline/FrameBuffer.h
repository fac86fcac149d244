#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mirava {

// Output frame of the virtual camera: 320x240, blue-green-red, rows bottom-up, no padding.
inline constexpr int OUTPUT_WIDTH = 320;
inline constexpr int OUTPUT_HEIGHT = 240;
inline constexpr std::size_t OUTPUT_FRAME_BYTES = OUTPUT_WIDTH * OUTPUT_HEIGHT * 3; // 230400

// Where the worker writes each output frame: the shared buffer of the virtual camera, or a
// substitute in ordinary memory. Used by the worker thread only.
class IFrameBuffer {
public:
    virtual ~IFrameBuffer() = default;
    // Opens the buffer once; false when it cannot be used (the worker then runs without output).
    virtual bool Open() = 0;
    // Takes the buffer for one frame; false when it could not be taken in time.
    virtual bool Lock() = 0;
    // Frees the buffer after a successful Lock.
    virtual bool Unlock() = 0;
    // OUTPUT_FRAME_BYTES writable bytes; nullptr until opened.
    virtual std::uint8_t* GetView() = 0;
    // After Open, a line for the user: why the buffer is not used, or what stands in for the
    // usual one; empty when there is nothing to tell.
    virtual std::string GetOpenStatus() const { return {}; }
};

} // namespace mirava
