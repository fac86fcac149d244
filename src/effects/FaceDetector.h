#pragma once

#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

namespace mirava {

// Finds faces in a BGR frame. Runs on the detection thread.
class IFaceDetector {
public:
    virtual ~IFaceDetector() = default;
    // Fills `faces` with every face found, in the order the detector reports them.
    virtual void DetectFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) = 0;
};

// The Haar cascade on the equalised grey frame: scale step 1.1, 3 neighbours, no flags, faces of
// at least 15x15 pixels. Without a loaded cascade it never finds a face.
class CHaarFaceDetector final : public IFaceDetector {
public:
    // An empty or unreadable file leaves the detector without a cascade, silently.
    explicit CHaarFaceDetector(const std::filesystem::path& cascadeFile);
    bool HasCascade() const { return !m_cascade.empty(); }
    void DetectFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) override;

private:
    cv::CascadeClassifier m_cascade;
    cv::Mat m_grey;
};

// Name of the face cascade file.
inline constexpr const char* FACE_CASCADE_FILE = "haarcascade_frontalface_alt.xml";

// The face cascade file: in the current folder, else where the data folders are looked for
// (beside the program first, see CDataFolders), else in the OpenCV data folder. Empty when none
// exists.
std::filesystem::path FindFaceCascade();

} // namespace mirava
