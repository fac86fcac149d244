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
    // The same while searching, with no face known: may look in a cheaper way that finds the
    // faces a webcam shows but not every face DetectFaces would. This one is DetectFaces.
    virtual void SearchFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) {
        DetectFaces(frame, faces);
    }
};

// The Haar cascade on the equalised grey frame: scale step 1.1, 3 neighbours, no flags, faces of
// at least 15x15 pixels. Without a loaded cascade it never finds a face.
// A search takes a quick look first: the LBP face cascade on the same grey frame, with 2
// neighbours, several times cheaper, which sees faces from 24 pixels high (its window; the
// Haar cascade's is 20). Only where it sees one does the Haar cascade look, around that place
// and down to half its size.
class CHaarFaceDetector final : public IFaceDetector {
public:
    // An empty or unreadable file leaves the detector without a cascade, silently; without the
    // quick look's cascade a search is a detection. Given the size of the frames it will see,
    // it makes the cascades' working memory as large as any search of such a frame needs:
    // OpenCV otherwise grows it, by megabytes, whenever a search covers more than any before.
    explicit CHaarFaceDetector(const std::filesystem::path& cascadeFile,
                               const std::filesystem::path& quickLookFile = {},
                               cv::Size frameSize = {});
    bool HasCascade() const { return !m_cascade.empty(); }
    void DetectFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) override;
    void SearchFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) override;

private:
    // The equalised grey frame, into m_grey.
    void EqualisedGrey(const cv::Mat& frame);

    cv::CascadeClassifier m_cascade;
    cv::CascadeClassifier m_quickLook;
    cv::Mat m_grey;
    std::vector<cv::Rect> m_glimpses;
};

// Name of the face cascade file, and of the quick look's.
inline constexpr const char* FACE_CASCADE_FILE = "haarcascade_frontalface_alt.xml";
inline constexpr const char* QUICK_LOOK_CASCADE_FILE = "lbpcascade_frontalface.xml";

// The face cascade file: in the current folder, else where the data folders are looked for
// (beside the program first, see CDataFolders), else in the OpenCV data folder. Empty when none
// exists.
std::filesystem::path FindFaceCascade();
// The quick look's cascade file, looked up the same way.
std::filesystem::path FindQuickLookCascade();

} // namespace mirava
