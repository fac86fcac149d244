#pragma once

#include "package/EffectDescriptor.h"

#include <algorithm>
#include <cstdint>

namespace mirava::fuzz {

// What one fuzz input may make the engine do. The product's own limits are far above any real
// package, and an input near them takes seconds under the sanitizers without reaching any code
// that a smaller one does not: the fuzzers pass these instead.

// Pixels of all animation frames together at the size the package asks for.
inline constexpr std::int64_t FUZZ_MAX_FRAME_PIXELS = std::int64_t{1} << 20;
// Quads of a package's lists: every quad costs a pass over the frame, and beyond a few they only
// repeat the same code.
inline constexpr std::int32_t FUZZ_MAX_QUADS = 4;

// Whether the package's frames stay within FUZZ_MAX_FRAME_PIXELS, at its size in pixels and at
// its size in percent alike (a percentage of the small frames the fuzzers draw on is never
// more pixels than the percentage itself).
inline bool FramesWithinLimit(const EffectDescriptor& d) {
    const std::int64_t nPerFrame = FUZZ_MAX_FRAME_PIXELS / std::max(d.frameCount, 1);
    return std::int64_t{d.width} * d.height <= nPerFrame &&
           std::int64_t{d.widthPercent} * d.heightPercent <= nPerFrame;
}

} // namespace mirava::fuzz
