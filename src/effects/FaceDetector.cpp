#include "effects/FaceDetector.h"

#include "platform/ProgramFolder.h"

#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

// Face sizes in working-frame pixels; the quick look works on the frame at half size.
constexpr int MIN_FACE = 15;
constexpr int QUICK_LOOK_SCALE = 2;

void LoadCascade(const std::filesystem::path& file, cv::CascadeClassifier& cascade) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return; // OpenCV would log the missing file; a missing cascade fails silently
    try {
        cascade.load(file.string());
    } catch (const cv::Exception&) {
        // A malformed file: no cascade, as with a missing one.
        cascade = cv::CascadeClassifier();
    }
}

std::filesystem::path FindCascade(const char* szName, const char* szDataFolder) {
    std::error_code ec;
    const std::filesystem::path candidates[] = {
        std::filesystem::current_path(ec) / szName,
        ProgramFolder() / szName,
        std::filesystem::path(szDataFolder) / szName,
    };
    for (const auto& path : candidates)
        if (std::filesystem::is_regular_file(path, ec))
            return path;
    return {};
}

} // namespace

CHaarFaceDetector::CHaarFaceDetector(const std::filesystem::path& cascadeFile,
                                     const std::filesystem::path& quickLookFile) {
    LoadCascade(cascadeFile, m_cascade);
    LoadCascade(quickLookFile, m_quickLook);
}

void CHaarFaceDetector::DetectFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) {
    faces.clear();
    if (m_cascade.empty() || frame.empty())
        return;
    cv::cvtColor(frame, m_grey, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(m_grey, m_grey);
    m_cascade.detectMultiScale(m_grey, faces, 1.1, 3, 0, cv::Size(MIN_FACE, MIN_FACE));
}

bool CHaarFaceDetector::MayShowFace(const cv::Mat& frame) {
    if (m_quickLook.empty() || frame.empty())
        return true;
    cv::cvtColor(frame, m_grey, cv::COLOR_BGR2GRAY);
    cv::resize(m_grey, m_smallGrey, cv::Size(), 1.0 / QUICK_LOOK_SCALE, 1.0 / QUICK_LOOK_SCALE,
               cv::INTER_AREA);
    cv::equalizeHist(m_smallGrey, m_smallGrey);
    const int nMinFace = (MIN_FACE + QUICK_LOOK_SCALE - 1) / QUICK_LOOK_SCALE;
    m_quickLook.detectMultiScale(m_smallGrey, m_quickFaces, 1.1, 3, 0,
                                 cv::Size(nMinFace, nMinFace));
    return !m_quickFaces.empty();
}

std::filesystem::path FindFaceCascade() {
    return FindCascade(FACE_CASCADE_FILE, "/usr/share/opencv4/haarcascades");
}

std::filesystem::path FindQuickLookCascade() {
    return FindCascade(QUICK_LOOK_CASCADE_FILE, "/usr/share/opencv4/lbpcascades");
}

} // namespace mirava
