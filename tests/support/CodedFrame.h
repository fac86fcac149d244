#pragma once

#include <opencv2/core.hpp>

// A frame whose every byte tells its column, row and channel: blue x*7 + y*31, green
// x*3 + y*5 + 85, red x + y*11 + 170, each modulo 256, rows from the top. Swapped channels, a
// transpose, a flip or an edge off by one all change what a test reads.
inline cv::Mat CodedFrame(int nWidth, int nHeight) {
    cv::Mat frame(nHeight, nWidth, CV_8UC3);
    frame.forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int* pPosition) {
        const int y = pPosition[0];
        const int x = pPosition[1];
        pixel =
            cv::Vec3b(static_cast<uchar>(x * 7 + y * 31), static_cast<uchar>(x * 3 + y * 5 + 85),
                      static_cast<uchar>(x + y * 11 + 170));
    });
    return frame;
}
