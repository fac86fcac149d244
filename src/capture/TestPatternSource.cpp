#include "capture/TestPatternSource.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

// Colour bars, blue-green-red: white, yellow, cyan, green, magenta, red, blue, black.
const cv::Scalar BARS[] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                           {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};

} // namespace

CTestPatternSource::CTestPatternSource(int nWidth, int nHeight)
    : m_background(std::max(nHeight, 1), std::max(nWidth, 1), CV_8UC3),
      m_frame(m_background.size(), CV_8UC3) {
    const int w = m_background.cols;
    const int h = m_background.rows;
    // Top two thirds: the bars; bottom third: a grey ramp from black on the left to white.
    const int nBarsHeight = h * 2 / 3;
    for (int i = 0; i < 8; ++i) {
        const cv::Rect bar(i * w / 8, 0, (i + 1) * w / 8 - i * w / 8, nBarsHeight);
        m_background(bar).setTo(BARS[i]);
    }
    for (int x = 0; x < w; ++x) {
        const int v = w > 1 ? x * 255 / (w - 1) : 0;
        m_background(cv::Rect(x, nBarsHeight, 1, h - nBarsHeight)).setTo(cv::Scalar(v, v, v));
    }
}

const cv::Mat* CTestPatternSource::GrabFrame() {
    m_background.copyTo(m_frame);
    const int w = m_frame.cols;
    const int h = m_frame.rows;
    const int nSide = std::max(std::min(w, h) / 6, 1);
    const int nTravelX = std::max(w - nSide, 1);
    const int nTravelY = std::max(h - nSide, 1);
    // Bounce along both axes at different speeds.
    const long nStep = m_nFrameIndex * 4;
    auto bounce = [](long n, int nTravel) {
        const long nPeriod = 2L * nTravel;
        const long p = n % nPeriod;
        return static_cast<int>(p < nTravel ? p : nPeriod - p);
    };
    const cv::Rect square(bounce(nStep, nTravelX), bounce(nStep * 3 / 4, nTravelY), nSide, nSide);
    m_frame(square & cv::Rect(0, 0, w, h)).setTo(cv::Scalar(40, 220, 255 - (nStep % 200)));
    // An orange marker in the top-left corner, always on top, tells which way up the picture is.
    const int nMarker = std::max(std::min(w, h) / 8, 1);
    m_frame(cv::Rect(0, 0, nMarker, nMarker)).setTo(cv::Scalar(0, 128, 255));
    ++m_nFrameIndex;
    return &m_frame;
}

} // namespace mirava
