#include "effects/kinds/MaskBlend.h"

#include <cstdint>

#include <opencv2/core/hal/intrin.hpp>

namespace mirava {

namespace {

constexpr float BLEND_SCALE = 1.0f / 255.0f;

std::uint8_t BlendByte(unsigned nFrame, unsigned nPicture, unsigned nMask) {
    const unsigned nSum = (255 - nMask) * nFrame + nMask * nPicture;
    return static_cast<std::uint8_t>(static_cast<float>(nSum) * BLEND_SCALE);
}

#if CV_SIMD128
// The exact sum fits 16 bits (at most 255 * 255); the scaling runs on single-precision lanes.
cv::v_uint16x8 ScaleHalf(const cv::v_uint16x8& sum) {
    cv::v_uint32x4 low;
    cv::v_uint32x4 high;
    cv::v_expand(sum, low, high);
    const cv::v_float32x4 scale = cv::v_setall_f32(BLEND_SCALE);
    const cv::v_int32x4 scaledLow =
        cv::v_trunc(cv::v_cvt_f32(cv::v_reinterpret_as_s32(low)) * scale);
    const cv::v_int32x4 scaledHigh =
        cv::v_trunc(cv::v_cvt_f32(cv::v_reinterpret_as_s32(high)) * scale);
    return cv::v_pack(cv::v_reinterpret_as_u32(scaledLow), cv::v_reinterpret_as_u32(scaledHigh));
}

cv::v_uint8x16 BlendLanes(const cv::v_uint8x16& frame, const cv::v_uint8x16& picture,
                          const cv::v_uint16x8& maskLow, const cv::v_uint16x8& maskHigh) {
    const cv::v_uint16x8 full = cv::v_setall_u16(255);
    cv::v_uint16x8 frameLow, frameHigh, pictureLow, pictureHigh;
    cv::v_expand(frame, frameLow, frameHigh);
    cv::v_expand(picture, pictureLow, pictureHigh);
    const cv::v_uint16x8 sumLow =
        cv::v_mul_wrap(full - maskLow, frameLow) + cv::v_mul_wrap(maskLow, pictureLow);
    const cv::v_uint16x8 sumHigh =
        cv::v_mul_wrap(full - maskHigh, frameHigh) + cv::v_mul_wrap(maskHigh, pictureHigh);
    return cv::v_pack(ScaleHalf(sumLow), ScaleHalf(sumHigh));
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
