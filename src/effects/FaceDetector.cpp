#include "effects/FaceDetector.h"

#include "platform/DataFolders.h"

#include <opencv2/imgproc.hpp>

namespace mirava {

CHaarFaceDetector::CHaarFaceDetector(const std::filesystem::path& cascadeFile) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(cascadeFile, ec))
        return; // OpenCV would log the missing file; a missing cascade fails silently
    try {
        m_cascade.load(cascadeFile.string());
    } catch (const cv::Exception&) {
        // A malformed file: no cascade, detection fails like with a missing one.
        m_cascade = cv::CascadeClassifier();
    }
}

void CHaarFaceDetector::DetectFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) {
    faces.clear();
    if (m_cascade.empty() || frame.empty())
        return;
    cv::cvtColor(frame, m_grey, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(m_grey, m_grey);
    m_cascade.detectMultiScale(m_grey, faces, 1.1, 3, 0, cv::Size(15, 15));
}

std::filesystem::path FindFaceCascade() {
    std::error_code ec;
    auto candidates = CDataFolders::ForThisProgram().Candidates(FACE_CASCADE_FILE);
    candidates.insert(candidates.begin(), std::filesystem::current_path(ec) / FACE_CASCADE_FILE);
    candidates.push_back(std::filesystem::path("/usr/share/opencv4/haarcascades") /
                         FACE_CASCADE_FILE);
    for (const auto& path : candidates)
        if (std::filesystem::is_regular_file(path, ec))
            return path;
    return {};
}

} // namespace mirava
