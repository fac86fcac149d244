#pragma once

#include <opencv2/core/types.hpp>

namespace mirava {

// The size the 4:3 centre of every source frame is scaled to: the frame pipeline's working
// frame. Nothing finer than this reaches the picture, so compressed frames need not be decoded
// finer either.
inline constexpr int WORK_WIDTH = 480;
inline constexpr int WORK_HEIGHT = 360;

// The largest 4:3 rectangle around the centre of a frame of `size`: the whole frame when it is
// 4:3 already, otherwise a band cut from its middle, so that a wider or taller picture keeps its
// proportions rather than being squeezed. Empty for an empty size.
cv::Rect FourByThreeCentre(cv::Size size);

// How much a compressed frame of `size` can be scaled down while decoding (1, 2, 4 or 8) and its
// 4:3 centre still hold the picture size: a 1280x720 frame is decoded at 640x360, whose centre
// is 480x360.
int DecodeScaleDown(cv::Size size);

} // namespace mirava
