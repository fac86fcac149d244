#include "capture/FileSource.h"

#include "capture/StillPictureSource.h"
#include "capture/VideoFileSource.h"
#include "platform/RegularFile.h"

#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

namespace mirava {

std::unique_ptr<IFrameSource> OpenFileSource(const std::string& szPath, std::string* pProblem) {
    std::string problem;
    std::unique_ptr<IFrameSource> pSource;
    // Device nodes and pipes are no files to play: cameras are opened only through the device
    // list, which keeps virtual cameras out.
    if (const int fd = OpenRegularFile(szPath, problem); fd >= 0) {
        close(fd);
        bool bPicture = false;
        try {
            bPicture = cv::haveImageReader(szPath);
        } catch (const cv::Exception&) {
        }
        if (bPicture) {
            auto pPicture = std::make_unique<CStillPictureSource>();
            if (pPicture->Open(szPath, problem))
                pSource = std::move(pPicture);
        } else if (auto pVideo = std::make_unique<CVideoFileSource>(); pVideo->Open(szPath)) {
            pSource = std::move(pVideo);
        } else {
            problem = "not a readable video or picture file";
        }
    }
    if (!pSource && pProblem)
        *pProblem = std::move(problem);
    return pSource;
}

} // namespace mirava
