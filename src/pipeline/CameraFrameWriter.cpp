#include "pipeline/CameraFrameWriter.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

std::size_t Pixels(cv::Size size) {
    return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
}

// Rows of a 4:2:0 frame as one 8-bit plane: the luma rows, then the chroma rows below them.
cv::Mat PlanarView(cv::Size size, std::uint8_t* pTarget) {
    // For 640x480 this is 720 rows of 640 bytes: 480 of luma and 240 holding both chroma planes.
    return cv::Mat(size.height * 3 / 2, size.width, CV_8UC1, pTarget);
}

} // namespace

void CCameraFrameWriter::Write(const cv::Mat& frame, ECameraFormat eFormat, cv::Size size,
                               std::uint8_t* pTarget) {
    CV_Assert(frame.type() == CV_8UC3 && size.width % 2 == 0 && size.height % 2 == 0);
    switch (eFormat) {
    case ECameraFormat::YUY2:
        return WriteYuy2(frame, size, pTarget);
    case ECameraFormat::I420:
        return WriteI420(frame, size, pTarget);
    case ECameraFormat::NV12:
        return WriteNv12(frame, size, pTarget);
    case ECameraFormat::RGBA:
        return WriteRgba(frame, size, pTarget);
    case ECameraFormat::BGRA:
        return WriteBgra(frame, size, pTarget);
    }
}

// The result refers either to the caller's frame or to m_scaled, which the next scaling
// overwrites.
const cv::Mat& CCameraFrameWriter::Scaled(const cv::Mat& frame, cv::Size size) {
    if (frame.size() == size)
        return frame;
    m_scaler.Scale(frame, m_scaled, size);
    return m_scaled;
}

void CCameraFrameWriter::WriteYuy2(const cv::Mat& frame, cv::Size size, std::uint8_t* pTarget) {
    cv::Mat target(size, CV_8UC2, pTarget);
    m_yuyv.Convert(frame, target);
}

void CCameraFrameWriter::WriteI420(const cv::Mat& frame, cv::Size size, std::uint8_t* pTarget) {
    cv::Mat target = PlanarView(size, pTarget);
    cv::cvtColor(Scaled(frame, size), target, cv::COLOR_BGR2YUV_I420);
}

// OpenCV 4.6 codes no NV12: the I420 planes, with the two chroma planes interleaved.
void CCameraFrameWriter::WriteNv12(const cv::Mat& frame, cv::Size size, std::uint8_t* pTarget) {
    cv::cvtColor(Scaled(frame, size), m_planar, cv::COLOR_BGR2YUV_I420);
    const cv::Size chromaSize(size.width / 2, size.height / 2);
    const std::size_t nLumaBytes = Pixels(size);
    const std::size_t nChromaBytes = Pixels(chromaSize);
    // One copy is enough because OpenCV allocated m_planar itself, without gaps between rows.
    std::memcpy(pTarget, m_planar.data, nLumaBytes);
    // I420 stores U before V, and merging in that order gives the U, V byte pairs of NV12. At
    // 640x480 the planes start at bytes 307200 and 384000.
    const cv::Mat planes[] = {
        cv::Mat(chromaSize, CV_8UC1, m_planar.data + nLumaBytes),
        cv::Mat(chromaSize, CV_8UC1, m_planar.data + nLumaBytes + nChromaBytes)};
    cv::Mat interleaved(chromaSize, CV_8UC2, pTarget + nLumaBytes);
    cv::merge(planes, 2, interleaved);
}

void CCameraFrameWriter::WriteRgba(const cv::Mat& frame, cv::Size size, std::uint8_t* pTarget) {
    cv::Mat target(size, CV_8UC4, pTarget);
    cv::cvtColor(Scaled(frame, size), target, cv::COLOR_BGR2RGBA);
}

void CCameraFrameWriter::WriteBgra(const cv::Mat& frame, cv::Size size, std::uint8_t* pTarget) {
    cv::Mat target(size, CV_8UC4, pTarget);
    cv::cvtColor(Scaled(frame, size), target, cv::COLOR_BGR2BGRA);
}

} // namespace mirava
