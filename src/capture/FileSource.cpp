#include "capture/FileSource.h"

#include "capture/StillPictureSource.h"
#include "capture/VideoFileSource.h"

#include <filesystem>

#include <opencv2/imgcodecs.hpp>

namespace mirava {

namespace {

std::unique_ptr<IFrameSource> OpenRegularFile(const std::string& szPath) {
    // Device nodes and pipes are no files to play: cameras are opened only through the device
    // list, which keeps virtual cameras out.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(szPath, ec))
        return nullptr;
    bool bPicture = false;
    try {
        bPicture = cv::haveImageReader(szPath);
    } catch (const cv::Exception&) {
    }
    if (bPicture) {
        auto pPicture = std::make_unique<CStillPictureSource>();
        if (pPicture->Open(szPath))
            return pPicture;
    }
    auto pVideo = std::make_unique<CVideoFileSource>();
    if (pVideo->Open(szPath))
        return pVideo;
    return nullptr;
}

} // namespace

std::unique_ptr<IFrameSource> OpenFileSource(const std::string& szPath, std::string* pProblem) {
    std::unique_ptr<IFrameSource> pSource = OpenRegularFile(szPath);
    if (!pSource && pProblem) {
        std::error_code ec;
        *pProblem = std::filesystem::exists(szPath, ec) ? "not a readable video or picture file"
                                                        : "no such file";
    }
    return pSource;
}

} // namespace mirava
