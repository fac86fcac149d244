#pragma once

#include <cstdint>

#include <opencv2/core/hal/intrin.hpp>

namespace mirava {

// The weighted blend of two bytes that soft-edged pictures and paint strokes share:
// ((255 - w) * under + w * over) / 255, truncated, for a weight w from 0 (all under) to 255
// (all over); the scalar form for loop tails, the vector form for whole runs of bytes.

// floor(n / 255) for 0 <= n <= 255 * 255, without a division.
inline unsigned DivideBy255(unsigned nSum) {
    return (nSum + 1 + (nSum >> 8)) >> 8;
}

inline std::uint8_t BlendByte(unsigned nUnder, unsigned nOver, unsigned nWeight) {
    return static_cast<std::uint8_t>(DivideBy255((255 - nWeight) * nUnder + nWeight * nOver));
}

#if CV_SIMD
// The weighted sum is at most 255 * 255, so plain (wrapping) u16 arithmetic never wraps; it
// avoids the emulated saturating multiply of the vector operators.
inline cv::v_uint16 DivideBy255(const cv::v_uint16& sum) {
    return cv::v_add_wrap(cv::v_add_wrap(sum, cv::vx_setall_u16(1)), sum >> 8) >> 8;
}

inline cv::v_uint16 BlendWords(const cv::v_uint16& under, const cv::v_uint16& over,
                               const cv::v_uint16& weight) {
    const cv::v_uint16 inverse = cv::v_sub_wrap(cv::vx_setall_u16(255), weight);
    return DivideBy255(
        cv::v_add_wrap(cv::v_mul_wrap(under, inverse), cv::v_mul_wrap(over, weight)));
}

// A full vector of bytes; the weights of its low and high halves as words.
inline cv::v_uint8 BlendBytes(const cv::v_uint8& under, const cv::v_uint8& over,
                              const cv::v_uint16& weightLow, const cv::v_uint16& weightHigh) {
    cv::v_uint16 underLow, underHigh, overLow, overHigh;
    cv::v_expand(under, underLow, underHigh);
    cv::v_expand(over, overLow, overHigh);
    // Results are at most 255: a signed pack needs no unsigned saturation.
    return cv::v_pack_u(cv::v_reinterpret_as_s16(BlendWords(underLow, overLow, weightLow)),
                        cv::v_reinterpret_as_s16(BlendWords(underHigh, overHigh, weightHigh)));
}
#endif

} // namespace mirava
