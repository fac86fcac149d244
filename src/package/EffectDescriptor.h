#pragma once

#include <cstdint>

namespace mirava {

// Four corners of a destination quadrilateral: (x0, y0) .. (x3, y3), 32-bit signed integers.
struct Quad {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
    std::int32_t x3 = 0;
    std::int32_t y3 = 0;

    friend bool operator==(const Quad&, const Quad&) = default;
};
static_assert(sizeof(Quad) == 32, "a Quad is the 32-byte package record");

inline constexpr int DESCRIPTOR_KERNEL3_SIZE = 9;
inline constexpr int DESCRIPTOR_KERNEL5_SIZE = 25;
inline constexpr int DESCRIPTOR_FACEBOX_SIZE = 4;

// One effect package as the factory sees it. The arrays and texts it points to belong to the
// CEffectFile that filled it and stay valid until that reader is closed and destroyed; a pointer
// is null when its count is 0.
struct EffectDescriptor {
    std::int32_t type = 0;
    std::int32_t reserved1 = 0;
    std::int32_t filterSubtype = 0;
    std::int32_t adjustSubtype = 0;
    std::int32_t anchorMode = 0;
    std::int32_t frameCount = 0;
    std::int32_t coordMode = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t widthPercent = 0;
    std::int32_t heightPercent = 0;
    std::int32_t playOnce = 0;
    const std::int32_t* frameDurations = nullptr; // frameCount values, milliseconds
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Of a blurred background (type 7); of the pixelate and erode filters, their block size and
    // passes; reserved before that.
    std::int32_t blurStrength = 0;
    std::int32_t reserved3 = 0;
    std::int32_t randomPosition = 0;
    std::int32_t quadCount = 0;
    std::int32_t quadScale = 0;
    const Quad* quads = nullptr;         // quadCount records in working-frame pixels
    const Quad* quadsRelative = nullptr; // quadCount records in units of quadScale
    std::int32_t gridColumns = 0;
    std::int32_t gridRows = 0;
    std::int32_t shiftRed = 0;
    std::int32_t shiftGreen = 0;
    std::int32_t shiftBlue = 0;
    std::int32_t brightness = 0;
    std::int32_t saturation = 0;
    std::int32_t contrast = 0;
    std::int32_t rotation = 0;
    std::int32_t kernel3[DESCRIPTOR_KERNEL3_SIZE] = {};
    std::int32_t kernel5[DESCRIPTOR_KERNEL5_SIZE] = {};
    std::int32_t kernelOffset = 0;
    std::int32_t kernelDivisor = 0;
    std::int32_t reserved4 = 0;
    std::int32_t reserved5 = 0;
    std::int32_t faceBox[DESCRIPTOR_FACEBOX_SIZE] = {}; // x, y, width, height; zero when none
    const char* firstString = nullptr;
    std::int32_t imageSize = 0;
    const std::uint8_t* imageData = nullptr; // imageSize bytes of a PNG file
};

} // namespace mirava
