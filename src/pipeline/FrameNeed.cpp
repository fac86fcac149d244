#include "pipeline/FrameNeed.h"

namespace mirava {

bool SFrameNeed::operator==(const SFrameNeed& other) const {
    return size == other.size && eFormat == other.eFormat && bBottomUp == other.bBottomUp &&
           RowBytes() == other.RowBytes() && FrameBytes() == other.FrameBytes();
}

std::size_t SFrameNeed::RowBytes() const {
    return nRowBytes != 0 ? nRowBytes : mirava::RowBytes(eFormat, size);
}

std::size_t SFrameNeed::FrameBytes() const {
    if (nFrameBytes != 0)
        return nFrameBytes;
    if (nRowBytes == 0)
        return mirava::FrameBytes(eFormat, size);
    return nRowBytes * static_cast<std::size_t>(size.height);
}

bool SFrameNeed::IsValid() const {
    if (size.width <= 0 || size.height <= 0)
        return false;
    const bool bYuv = eFormat == EFrameFormat::YUY2 || eFormat == EFrameFormat::I420 ||
                      eFormat == EFrameFormat::NV12;
    if (bYuv && (size.width % 2 != 0 || (eFormat != EFrameFormat::YUY2 && size.height % 2 != 0)))
        return false;
    if (bBottomUp && eFormat != EFrameFormat::BGR)
        return false;
    const bool bRowsMayPad = eFormat == EFrameFormat::YUY2 || eFormat == EFrameFormat::BGR;
    if (nRowBytes != 0 && (!bRowsMayPad || nRowBytes < mirava::RowBytes(eFormat, size)))
        return false;
    const std::size_t nRows = RowBytes() * static_cast<std::size_t>(size.height);
    return nFrameBytes == 0 ||
           nFrameBytes >= (bRowsMayPad ? nRows : mirava::FrameBytes(eFormat, size));
}

cv::Mat SOutputFrame::Image() const {
    const int nType = need.eFormat == EFrameFormat::YUY2 ? CV_8UC2 : CV_8UC3;
    // Read only, as the comment says: the header cannot promise it.
    return cv::Mat(need.size, nType, const_cast<std::uint8_t*>(pBytes), need.RowBytes());
}

} // namespace mirava
