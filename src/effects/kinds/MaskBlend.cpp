#include "effects/kinds/MaskBlend.h"

#include <cstdint>

#include <opencv2/core/hal/intrin.hpp>

namespace mirava {

namespace {

// trunc(n * k) with k the single-precision number nearest 1/255, multiplied in single precision,
// equals n / 255 for every sum n the blend can make (0 .. 255 * 255), and so does this integer
// form, which stays within 16 bits; the tests check the stated product over every input.
inline unsigned DivideBy255(unsigned nSum) {
    return (nSum + 1 + (nSum >> 8)) >> 8;
}

std::uint8_t BlendByte(unsigned nFrame, unsigned nPicture, unsigned nMask) {
    return static_cast<std::uint8_t>(DivideBy255((255 - nMask) * nFrame + nMask * nPicture));
}

#if CV_SIMD128
cv::v_uint16x8 BlendHalf(const cv::v_uint16x8& frame, const cv::v_uint16x8& picture,
                         const cv::v_uint16x8& mask) {
    const cv::v_uint16x8 sum =
        cv::v_mul_wrap(cv::v_setall_u16(255) - mask, frame) + cv::v_mul_wrap(mask, picture);
    return (sum + cv::v_setall_u16(1) + (sum >> 8)) >> 8;
}

cv::v_uint8x16 BlendLanes(const cv::v_uint8x16& frame, const cv::v_uint8x16& picture,
                          const cv::v_uint16x8& maskLow, const cv::v_uint16x8& maskHigh) {
    cv::v_uint16x8 frameLow, frameHigh, pictureLow, pictureHigh;
    cv::v_expand(frame, frameLow, frameHigh);
    cv::v_expand(picture, pictureLow, pictureHigh);
    return cv::v_pack(BlendHalf(frameLow, pictureLow, maskLow),
                      BlendHalf(frameHigh, pictureHigh, maskHigh));
}
#endif

void BlendRow(const std::uint8_t* pPicture, const std::uint8_t* pMask, std::uint8_t* pTarget,
              int nWidth) {
    int x = 0;
#if CV_SIMD128
    for (; x + 16 <= nWidth; x += 16) {
        cv::v_uint8x16 frameB, frameG, frameR, pictureB, pictureG, pictureR;
        cv::v_load_deinterleave(pTarget + 3 * x, frameB, frameG, frameR);
        cv::v_load_deinterleave(pPicture + 3 * x, pictureB, pictureG, pictureR);
        cv::v_uint16x8 maskLow, maskHigh;
        cv::v_expand(cv::v_load(pMask + x), maskLow, maskHigh);
        cv::v_store_interleave(pTarget + 3 * x, BlendLanes(frameB, pictureB, maskLow, maskHigh),
                               BlendLanes(frameG, pictureG, maskLow, maskHigh),
                               BlendLanes(frameR, pictureR, maskLow, maskHigh));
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
