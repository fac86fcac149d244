#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>

namespace mirava {

// The build writes each model's SHA-256 beside it, in a file of the model's name with this added.
inline constexpr char MODEL_CHECKSUM_SUFFIX[] = ".sha256";

// Tells the person from the background in one small frame.
class IPersonSegmenter {
public:
    virtual ~IPersonSegmenter() = default;
    // The size of the frames Segment takes.
    virtual cv::Size GetInputSize() const = 0;
    // Makes `mask` (CV_32FC1, the input's size): for each pixel of `input` (CV_8UC3 at
    // GetInputSize()) the probability that it shows the person. False when it cannot.
    virtual bool Segment(const cv::Mat& input, cv::Mat& mask) = 0;
};

// The person-segmentation network, run with OpenCV's DNN module on the calling thread. Its
// input and output buffers are kept from frame to frame: handed back to the system and faulted in
// again every frame, they cost more than the rest of the work around the network.
class CModelSegmenter final : public IPersonSegmenter {
public:
    // Reads the ONNX model at `model`, whose input is `inputSize`, checks it against the SHA-256
    // the build recorded beside it (<model>.sha256, as sha256sum writes it) and runs it once on
    // a black frame to check what it gives (and make its working memory). Null, with `error`
    // saying why, when the file or its checksum cannot be read, the model is damaged (its
    // SHA-256 differs), is no such network, or fails to run.
    static std::unique_ptr<CModelSegmenter> Load(const std::filesystem::path& model,
                                                 cv::Size inputSize, std::string& error);

    cv::Size GetInputSize() const override { return m_inputSize; }
    bool Segment(const cv::Mat& input, cv::Mat& mask) override;

private:
    // The network is a shared handle: a copy refers to the same one.
    CModelSegmenter(const cv::dnn::Net& net, cv::Size inputSize);

    cv::dnn::Net m_net;
    const cv::Size m_inputSize;
    cv::Mat m_blob;
    std::vector<cv::Mat> m_outputs;
};

// A fixed mask picture in place of the network, whatever the frame shows: for drawings, which the
// network was not made for, and for tests.
class CFixedMaskSegmenter final : public IPersonSegmenter {
public:
    // `mask`: CV_8UC1 of any size, 255 where the person is.
    CFixedMaskSegmenter(const cv::Mat& mask, cv::Size inputSize);

    cv::Size GetInputSize() const override { return m_mask.size(); }
    bool Segment(const cv::Mat& input, cv::Mat& mask) override;

private:
    cv::Mat m_mask; // CV_32FC1 at the input size
};

} // namespace mirava
