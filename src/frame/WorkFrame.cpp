/*
 * Size arithmetic that spares the decoder detail the 4:3 crop would lose: DecodeScaleDown asks
 * FourByThreeCentre what each reduced size leaves.
 */
#include "frame/WorkFrame.h"

#include <algorithm>
#include <array>

namespace mirava {

cv::Rect FourByThreeCentre(cv::Size size) {
    if (size.width <= 0 || size.height <= 0)
        return {};
    // 64 bits: a corrupt frame may claim any size.
    const long long nWidth = size.width;
    const long long nHeight = size.height;
    // One side stays whole, the other is rounded to the nearest: 1000x500 gives (2000 + 1) / 3 =
    // 667 wide, at x = 166.
    cv::Size centre = size;
    if (nWidth * 3 > nHeight * 4)
        centre.width = static_cast<int>(std::max(1LL, (nHeight * 4 + 1) / 3));
    else if (nWidth * 3 < nHeight * 4)
        centre.height = static_cast<int>(std::max(1LL, (nWidth * 3 + 2) / 4));
    return {(size.width - centre.width) / 2, (size.height - centre.height) / 2, centre.width,
            centre.height};
}

int DecodeScaleDown(cv::Size size) {
    // Largest first, so the first fit wins: 1920x1080 fails at 8 and 4 (centre 360x270) and passes
    // at 2 (720x540).
    constexpr std::array<int, 3> SCALES = {8, 4, 2};
    for (int nScale : SCALES) {
        // As the decoder rounds a scaled size: up.
        const cv::Size scaled((size.width + nScale - 1) / nScale,
                              (size.height + nScale - 1) / nScale);
        const cv::Rect centre = FourByThreeCentre(scaled);
        if (centre.width >= WORK_WIDTH && centre.height >= WORK_HEIGHT)
            return nScale;
    }
    return 1;
}

} // namespace mirava
