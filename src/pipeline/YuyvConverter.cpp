// OpenCV 4.6 decodes YUYV but has no encoder for it; done as whole-image calls (a colour
// transform, a horizontal chroma average, a channel interleave) the conversion takes three passes
// over the frame. This one pass with OpenCV's universal intrinsics does it in a fraction of the
// time, in fixed point with 14 fractional bits, so every byte is within 1 of the exact value.

#include "pipeline/YuyvConverter.h"

#include <cstdint>

#include <opencv2/core/hal/intrin.hpp>

namespace mirava {

namespace {

// BT.601: luma weights of red and blue; limited range puts luma on 16..235, chroma on 16..240.
constexpr double KR = 0.299;
constexpr double KB = 0.114;
constexpr double KG = 1.0 - KR - KB;
constexpr double LUMA_SPAN = 219.0 / 255.0;
constexpr double CHROMA_SPAN = 224.0 / 255.0;
constexpr int FRACTION_BITS = 14;

constexpr int Fixed(double dValue) {
    const double dScaled = dValue * (1 << FRACTION_BITS);
    return static_cast<int>(dScaled < 0 ? dScaled - 0.5 : dScaled + 0.5);
}

constexpr int Y_R = Fixed(KR * LUMA_SPAN);
constexpr int Y_G = Fixed(KG * LUMA_SPAN);
constexpr int Y_B = Fixed(KB * LUMA_SPAN);
// Chroma weights sum to zero, so every grey has chroma 128 exactly.
constexpr int U_R = Fixed(-KR / (2 * (1 - KB)) * CHROMA_SPAN);
constexpr int U_B = Fixed(CHROMA_SPAN / 2);
constexpr int U_G = -U_R - U_B;
constexpr int V_G = Fixed(-KG / (2 * (1 - KR)) * CHROMA_SPAN);
constexpr int V_B = Fixed(-KB / (2 * (1 - KR)) * CHROMA_SPAN);
constexpr int V_R = -V_G - V_B;
constexpr int LUMA_OFFSET = 16;
constexpr int CHROMA_OFFSET = 128;

// x / 2^n rounded half up, as the vector code's rounding shift does.
constexpr int RoundShift(int nValue, int nBits) {
    return (nValue + (1 << (nBits - 1))) >> nBits;
}

std::uint8_t Luma(int nB, int nG, int nR) {
    return static_cast<std::uint8_t>(RoundShift(Y_B * nB + Y_G * nG + Y_R * nR, FRACTION_BITS) +
                                     LUMA_OFFSET);
}

// Chroma of a pair from the sums of its two pixels' channels (hence one more bit of shift).
std::uint8_t Chroma(int nWeightB, int nWeightG, int nWeightR, int nSumB, int nSumG, int nSumR) {
    return static_cast<std::uint8_t>(
        RoundShift(nWeightB * nSumB + nWeightG * nSumG + nWeightR * nSumR, FRACTION_BITS + 1) +
        CHROMA_OFFSET);
}

void ConvertPairs(const std::uint8_t* pBgr, std::uint8_t* pYuyv, int nPairs) {
    for (int i = 0; i < nPairs; ++i, pBgr += 6, pYuyv += 4) {
        const int nSumB = pBgr[0] + pBgr[3];
        const int nSumG = pBgr[1] + pBgr[4];
        const int nSumR = pBgr[2] + pBgr[5];
        pYuyv[0] = Luma(pBgr[0], pBgr[1], pBgr[2]);
        pYuyv[1] = Chroma(U_B, U_G, U_R, nSumB, nSumG, nSumR);
        pYuyv[2] = Luma(pBgr[3], pBgr[4], pBgr[5]);
        pYuyv[3] = Chroma(V_B, V_G, V_R, nSumB, nSumG, nSumR);
    }
}

#if CV_SIMD128
// Luma of eight pixels, 32-bit fixed point.
void LumaHalf(const cv::v_int16x8& b, const cv::v_int16x8& g, const cv::v_int16x8& r,
              cv::v_int32x4& low, cv::v_int32x4& high) {
    cv::v_int32x4 bLow, bHigh, gLow, gHigh, rLow, rHigh;
    cv::v_mul_expand(b, cv::v_setall_s16(Y_B), bLow, bHigh);
    cv::v_mul_expand(g, cv::v_setall_s16(Y_G), gLow, gHigh);
    cv::v_mul_expand(r, cv::v_setall_s16(Y_R), rLow, rHigh);
    low = bLow + gLow + rLow;
    high = bHigh + gHigh + rHigh;
}

// Chroma of four pairs: the dot product of neighbouring lanes adds each pair's two pixels.
cv::v_int32x4 ChromaHalf(const cv::v_int16x8& b, const cv::v_int16x8& g, const cv::v_int16x8& r,
                         int nWeightB, int nWeightG, int nWeightR) {
    return cv::v_dotprod(b, cv::v_setall_s16(static_cast<short>(nWeightB))) +
           cv::v_dotprod(g, cv::v_setall_s16(static_cast<short>(nWeightG))) +
           cv::v_dotprod(r, cv::v_setall_s16(static_cast<short>(nWeightR)));
}

// Sixteen pixels (48 bytes in, 32 out) per step; returns the pixels done.
int ConvertBlocks(const std::uint8_t* pBgr, std::uint8_t* pYuyv, int nWidth) {
    constexpr int BLOCK = 16;
    int x = 0;
    for (; x + BLOCK <= nWidth; x += BLOCK, pBgr += 3 * BLOCK, pYuyv += 2 * BLOCK) {
        cv::v_uint8x16 b8, g8, r8;
        cv::v_load_deinterleave(pBgr, b8, g8, r8);
        cv::v_uint16x8 bWide[2], gWide[2], rWide[2];
        cv::v_expand(b8, bWide[0], bWide[1]);
        cv::v_expand(g8, gWide[0], gWide[1]);
        cv::v_expand(r8, rWide[0], rWide[1]);

        cv::v_int16x8 luma[2];
        cv::v_int32x4 u[2], v[2];
        for (int h = 0; h < 2; ++h) {
            const cv::v_int16x8 b = cv::v_reinterpret_as_s16(bWide[h]);
            const cv::v_int16x8 g = cv::v_reinterpret_as_s16(gWide[h]);
            const cv::v_int16x8 r = cv::v_reinterpret_as_s16(rWide[h]);
            cv::v_int32x4 low, high;
            LumaHalf(b, g, r, low, high);
            luma[h] = cv::v_rshr_pack<FRACTION_BITS>(low, high) + cv::v_setall_s16(LUMA_OFFSET);
            u[h] = ChromaHalf(b, g, r, U_B, U_G, U_R);
            v[h] = ChromaHalf(b, g, r, V_B, V_G, V_R);
        }
        const cv::v_int16x8 chromaOffset = cv::v_setall_s16(CHROMA_OFFSET);
        const cv::v_int16x8 u16 = cv::v_rshr_pack<FRACTION_BITS + 1>(u[0], u[1]) + chromaOffset;
        const cv::v_int16x8 v16 = cv::v_rshr_pack<FRACTION_BITS + 1>(v[0], v[1]) + chromaOffset;
        cv::v_int16x8 uv[2];
        cv::v_zip(u16, v16, uv[0], uv[1]); // U0 V0 U1 V1 ...
        cv::v_uint8x16 out[2];
        cv::v_zip(cv::v_pack_u(luma[0], luma[1]), cv::v_pack_u(uv[0], uv[1]), out[0], out[1]);
        cv::v_store(pYuyv, out[0]);
        cv::v_store(pYuyv + 16, out[1]);
    }
    return x;
}
#endif

void ConvertRow(const std::uint8_t* pBgr, std::uint8_t* pYuyv, int nWidth) {
    int x = 0;
#if CV_SIMD128
    x = ConvertBlocks(pBgr, pYuyv, nWidth);
#endif
    ConvertPairs(pBgr + 3 * x, pYuyv + 2 * x, (nWidth - x) / 2);
}

} // namespace

void ConvertToYuyv(const cv::Mat& picture, cv::Mat& yuyv) {
    CV_Assert(picture.type() == CV_8UC3 && yuyv.type() == CV_8UC2 && yuyv.cols % 2 == 0 &&
              picture.size() == yuyv.size());
    for (int y = 0; y < yuyv.rows; ++y)
        ConvertRow(picture.ptr<std::uint8_t>(y), yuyv.ptr<std::uint8_t>(y), yuyv.cols);
}

} // namespace mirava
