#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// Scales blue-green-red frames bilinearly, byte for byte as cv::resize with INTER_LINEAR does,
// but keeps what depends only on the two sizes (the source columns and rows each target pixel
// reads, their fixed-point weights) and its two intermediate rows between calls: a steady
// stream of same-sized frames allocates nothing. One scaler per stream; not thread-safe.
class CFrameScaler {
public:
    // Scales `source` (CV_8UC3, not empty) into `target`, which becomes CV_8UC3 of `size`
    // (reallocated only when it is not that already). Equal sizes copy.
    void Scale(const cv::Mat& source, cv::Mat& target, cv::Size size);

private:
    // A target column: the byte offsets of the two source pixels it blends, and their weights
    // (left, right) in 11-bit fixed point.
    struct SColumn {
        int nLeft;
        int nRight;
        std::int16_t nWeights[2];
    };
    // A target row: the two source rows it blends, and their weights (top, bottom).
    struct SRow {
        int nTop;
        int nBottom;
        std::int16_t nWeights[2];
    };

    void Prepare(cv::Size source, cv::Size target);
    void ScaleBilinear(const cv::Mat& source, cv::Mat& target);
    // The buffer holding source row `nRow` blended across, filled now unless it is already;
    // never the buffer that holds `nKeep`.
    const std::int16_t* BlendedRow(const cv::Mat& source, int nRow, int nKeep);
    void BlendColumns(const std::uint8_t* pSource, std::int16_t* pBlended) const;

    cv::Size m_sourceSize;
    cv::Size m_targetSize;
    bool m_bHalve = false; // an exact halving, which cv::resize averages by area instead
    std::vector<SColumn> m_columns;
    int m_nVectorColumns = 0; // leading columns whose vector reads stay inside a source row
    std::vector<SRow> m_rows;
    // Two source rows blended across, each value shifted right by 4 as the blend down expects.
    std::array<std::vector<std::int16_t>, 2> m_blended;
    std::array<int, 2> m_nBlendedRow = {-1, -1};
};

} // namespace mirava
