/*
 * Finds faces with OpenCV cascades on an equalised grey copy of the frame. A search first runs the
 * quick cascade over the whole picture and gives the main one only the region around what it saw,
 * whose results are then moved back to frame coordinates. The grey picture and the glimpses are
 * members reused between calls, so one detector must not serve two threads at once.
 */
#include "effects/FaceDetector.h"

#include "platform/DataFolders.h"

#include <algorithm>
#include <climits>

#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

constexpr int MIN_FACE = 15; // working-frame pixels
constexpr int QUICK_LOOK_NEIGHBOURS = 2;

// Failure is reported only by the cascade staying empty, which the detection methods test before
// using it.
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

// The first existing file wins: the current folder, then the data folders, then the given system
// folder. The error code makes an unreadable path count as absent instead of throwing.
std::filesystem::path FindCascade(const char* szName, const char* szDataFolder) {
    std::error_code ec;
    auto candidates = CDataFolders::ForThisProgram().Candidates(szName);
    candidates.insert(candidates.begin(), std::filesystem::current_path(ec) / szName);
    candidates.push_back(std::filesystem::path(szDataFolder) / szName);
    for (const auto& path : candidates)
        if (std::filesystem::is_regular_file(path, ec))
            return path;
    return {};
}

} // namespace

CHaarFaceDetector::CHaarFaceDetector(const std::filesystem::path& cascadeFile,
                                     const std::filesystem::path& quickLookFile,
                                     cv::Size frameSize) {
    LoadCascade(cascadeFile, m_cascade);
    LoadCascade(quickLookFile, m_quickLook);
    if (frameSize.width < 1 || frameSize.height < 1)
        return;
    // The largest search: the whole frame, from the smallest face up.
    const cv::Mat blank(frameSize, CV_8UC3, cv::Scalar::all(0));
    std::vector<cv::Rect> faces;
    DetectFaces(blank, faces);
    if (!m_quickLook.empty())
        m_quickLook.detectMultiScale(m_grey, faces, 1.1, QUICK_LOOK_NEIGHBOURS, 0,
                                     cv::Size(MIN_FACE, MIN_FACE));
}

void CHaarFaceDetector::EqualisedGrey(const cv::Mat& frame) {
    cv::cvtColor(frame, m_grey, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(m_grey, m_grey);
}

void CHaarFaceDetector::DetectFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) {
    // Cleared before the checks, so a caller's old faces never survive an early return.
    faces.clear();
    if (m_cascade.empty() || frame.empty())
        return;
    EqualisedGrey(frame);
    m_cascade.detectMultiScale(m_grey, faces, 1.1, 3, 0, cv::Size(MIN_FACE, MIN_FACE));
}

void CHaarFaceDetector::SearchFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) {
    // Without both cascades there is nothing to narrow down, so the search becomes a full
    // detection, which itself copes with a missing main cascade or an empty frame.
    if (m_quickLook.empty() || m_cascade.empty() || frame.empty()) {
        DetectFaces(frame, faces);
        return;
    }
    faces.clear();
    // On the working frame itself: a smaller one would lose the faces of people further away.
    EqualisedGrey(frame);
    m_quickLook.detectMultiScale(m_grey, m_glimpses, 1.1, QUICK_LOOK_NEIGHBOURS, 0,
                                 cv::Size(MIN_FACE, MIN_FACE));
    if (m_glimpses.empty())
        return;
    // Around every glimpse, half its size on each side, faces from half its size up.
    cv::Rect around;
    int nSmallest = INT_MAX;
    for (const cv::Rect& glimpse : m_glimpses) {
        // A 40x40 glimpse at (100, 80) widens to 80x80 at (80, 60). Several glimpses are joined
        // into one rectangle, so the space between them is searched too.
        const cv::Rect wider(glimpse.x - glimpse.width / 2, glimpse.y - glimpse.height / 2,
                             glimpse.width * 2, glimpse.height * 2);
        around = around.empty() ? wider : (around | wider);
        nSmallest = std::min(nSmallest, std::min(glimpse.width, glimpse.height));
    }
    // A glimpse near the edge can widen past it, and OpenCV throws for a region outside the
    // matrix. One of 40x40 at (5, 5) gives 80x80 at (-15, -15), cut here to 65x65 at (0, 0).
    around &= cv::Rect(0, 0, frame.cols, frame.rows);
    // A smallest glimpse of 40 pixels gives a minimum of 20; one of 24 would give 12 and is raised
    // to 15.
    const int nMin = std::max(MIN_FACE, nSmallest / 2);
    m_cascade.detectMultiScale(m_grey(around), faces, 1.1, 3, 0, cv::Size(nMin, nMin));
    // The cascade reports positions relative to the cropped region, so its corner is added back.
    for (cv::Rect& face : faces)
        face += around.tl();
}

std::filesystem::path FindFaceCascade() {
    return FindCascade(FACE_CASCADE_FILE, "/usr/share/opencv4/haarcascades");
}

std::filesystem::path FindQuickLookCascade() {
    return FindCascade(QUICK_LOOK_CASCADE_FILE, "/usr/share/opencv4/lbpcascades");
}

} // namespace mirava
