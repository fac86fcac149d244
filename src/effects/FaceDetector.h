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
    // A quick look, far cheaper than DetectFaces, for searching while no face is known: false
    // when the frame most likely shows no face. This one has no quick look and answers true.
    virtual bool MayShowFace(const cv::Mat&) { return true; }
};

// The Haar cascade on the equalised grey frame: scale step 1.1, 3 neighbours, no flags, faces of
// at least 15x15 pixels. Without a loaded cascade it never finds a face. Its quick look is the
// LBP face cascade on the frame at half size: about thirty times cheaper, it finds the faces a
// webcam shows (at least about 48 pixels high in the working frame).
class CHaarFaceDetector final : public IFaceDetector {
public:
    // An empty or unreadable file leaves the detector without a cascade, silently; likewise the
    // quick look's cascade, without which the quick look always answers true.
    explicit CHaarFaceDetector(const std::filesystem::path& cascadeFile,
                               const std::filesystem::path& quickLookFile = {});
    bool HasCascade() const { return !m_cascade.empty(); }
    void DetectFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) override;
    bool MayShowFace(const cv::Mat& frame) override;

private:
    cv::CascadeClassifier m_cascade;
    cv::CascadeClassifier m_quickLook;
    cv::Mat m_grey;
    cv::Mat m_smallGrey;
    std::vector<cv::Rect> m_quickFaces;
};

// Name of the face cascade file, and of the quick look's.
inline constexpr const char* FACE_CASCADE_FILE = "haarcascade_frontalface_alt.xml";
inline constexpr const char* QUICK_LOOK_CASCADE_FILE = "lbpcascade_frontalface_improved.xml";

// The face cascade file: in the current folder, else beside the program, else in the OpenCV
// data folder. Empty when none exists.
std::filesystem::path FindFaceCascade();
// The quick look's cascade file, looked up the same way.
std::filesystem::path FindQuickLookCascade();

} // namespace mirava
