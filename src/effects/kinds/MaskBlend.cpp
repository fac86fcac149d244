/*
 * Blends row by row, whole vectors first and the remaining pixels one at a time. Both paths have
 * to produce the same bytes, or the result would depend on a pixel's column and on the build's
 * vector width.
 */
#include "effects/kinds/MaskBlend.h"

#include "picture/PixelBlend.h"

#include <cstdint>

namespace mirava {

namespace {

// The tests check the stated single-precision product over every input: trunc(n * k) with k
// the float nearest 1/255 equals n / 255 for every sum n the blend can make.
void BlendRow(const std::uint8_t* pPicture, const std::uint8_t* pMask, std::uint8_t* pTarget,
              int nWidth) {
    int x = 0;
#if CV_SIMD
    const int nLanes = cv::v_uint8::nlanes;
    // Runs only while a full vector fits, since a store past nWidth would change pixels beside the
    // target region. With 16 lanes and 100 pixels it handles 96 and leaves 4 to the loop below.
    for (; x + nLanes <= nWidth; x += nLanes) {
        cv::v_uint8 frameB, frameG, frameR, pictureB, pictureG, pictureR;
        cv::v_load_deinterleave(pTarget + 3 * x, frameB, frameG, frameR);
        cv::v_load_deinterleave(pPicture + 3 * x, pictureB, pictureG, pictureR);
        cv::v_uint16 maskLow, maskHigh;
        // One mask byte serves all three channels of its pixel, so it is widened once and used
        // three times.
        cv::v_expand(cv::vx_load(pMask + x), maskLow, maskHigh);
        cv::v_store_interleave(pTarget + 3 * x, BlendBytes(frameB, pictureB, maskLow, maskHigh),
                               BlendBytes(frameG, pictureG, maskLow, maskHigh),
                               BlendBytes(frameR, pictureR, maskLow, maskHigh));
    }
#endif
    for (; x < nWidth; ++x)
        for (int c = 0; c < 3; ++c)
            pTarget[3 * x + c] = BlendByte(pTarget[3 * x + c], pPicture[3 * x + c], pMask[x]);
}

} // namespace

void BlendMasked(const cv::Mat& picture, const cv::Mat& mask, cv::Mat& target) {
    CV_Assert(picture.type() == CV_8UC3 && mask.type() == CV_8UC1 && target.type() == CV_8UC3);
    CV_Assert(picture.size() == mask.size() && picture.size() == target.size());
    for (int r = 0; r < target.rows; ++r)
        BlendRow(picture.ptr(r), mask.ptr(r), target.ptr(r), target.cols);
}

} // namespace mirava
