#pragma once

#include "picture/Picture.h"

#include <opencv2/core.hpp>

namespace mirava {

// The only crossings between the two picture forms: CPicture (rows bottom-up, optional alpha)
// and the engine's images (CV_8UC3 blue-green-red, rows top-down). Every crossing reverses the
// row order.

// The picture's colours as a new top-down image; empty when the picture is invalid.
cv::Mat PictureToImage(const CPicture& picture);
// The picture's alpha as a new top-down CV_8UC1 mask: 0 everywhere for a picture without alpha;
// empty when the picture is invalid.
cv::Mat AlphaToMask(const CPicture& picture);
// Fills `picture` (reusing its storage) with the CV_8UC3 `image`, keeping its orientation; the
// picture has no alpha. False, leaving an invalid picture, for any other kind of image.
bool FrameToPicture(const cv::Mat& image, CPicture& picture);
// Copies the picture's colours back into the existing CV_8UC3 `image` at the image's own size.
// Image pixels the picture does not cover take the colour the picture answers for positions
// outside it (its bottom-left pixel). Nothing happens for an invalid picture or an empty image.
void PictureIntoImage(const CPicture& picture, cv::Mat& image);

} // namespace mirava
