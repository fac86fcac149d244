/*
 * Turns a model file into a segmenter that has already been tried out, then runs it frame by
 * frame. Load reads the model and its checksum, compares them, parses the network and passes one
 * black frame through Segment, so a model with the wrong output is refused before a caller holds
 * it. Segment reuses the object's blob and output buffers, so two threads must not call it on one
 * object at once. The fixed-mask variant does its conversion when it is built and afterwards only
 * copies.
 */
#include "effects/PersonSegmenter.h"

#include "platform/RegularFile.h"
#include "platform/Sha256.h"

#include <algorithm>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

// Far beyond the segmentation networks (about 450 KB).
constexpr std::size_t MODEL_MAX_SIZE = std::size_t{64} << 20;
// sha256sum's line: the checksum, two spaces and the file's name.
constexpr std::size_t MODEL_CHECKSUM_MAX_SIZE = 4096;

} // namespace

CModelSegmenter::CModelSegmenter(const cv::dnn::Net& net, cv::Size inputSize)
    : m_net(net), m_inputSize(inputSize) {
}

std::unique_ptr<CModelSegmenter> CModelSegmenter::Load(const std::filesystem::path& model,
                                                       cv::Size inputSize, std::string& error) {
    const std::string prefix = "cannot use the person-segmentation model " + model.string() + ": ";
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> checksum;
    std::string problem;
    const std::string checksumFile = model.string() + MODEL_CHECKSUM_SUFFIX;
    if (!ReadRegularFile(model.string(), MODEL_MAX_SIZE, bytes, problem)) {
        error = prefix + problem;
        return nullptr;
    }
    if (!ReadRegularFile(checksumFile, MODEL_CHECKSUM_MAX_SIZE, checksum, problem)) {
        error = prefix + "its checksum " + checksumFile + ", which the build writes beside it, " +
                "cannot be read: " + problem;
        return nullptr;
    }
    // The bytes checked are the bytes loaded.
    const std::string recorded(checksum.begin(),
                               checksum.begin() + std::min<std::size_t>(checksum.size(), 64));
    const std::string actual = Sha256Hex(bytes.data(), bytes.size());
    // Just the first 64 characters count, the length of a SHA-256 in hex, so the file name after
    // them is not compared. A shorter or empty checksum file gives a shorter string, which cannot
    // match.
    if (actual != recorded) {
        error = prefix + "it is damaged: its SHA-256 is " + actual + ", not the one the build " +
                "recorded in " + checksumFile;
        return nullptr;
    }
    cv::dnn::Net net;
    try {
        net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } catch (const cv::Exception& e) {
        error = prefix + "it is not a network OpenCV can read (" + e.err + ")";
        return nullptr;
    }
    if (net.empty()) {
        error = prefix + "it holds no network";
        return nullptr;
    }
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<CModelSegmenter> pSegmenter(new CModelSegmenter(net, inputSize));
    const cv::Mat black(inputSize, CV_8UC3, cv::Scalar::all(0));
    cv::Mat mask;
    if (!pSegmenter->Segment(black, mask)) {
        error = prefix + "it does not give a " + std::to_string(inputSize.width) + "x" +
                std::to_string(inputSize.height) + " mask for a " +
                std::to_string(inputSize.width) + "x" + std::to_string(inputSize.height) +
                " picture";
        return nullptr;
    }
    return pSegmenter;
}

// On every false return `mask` is left as it was, since it is written only after the output has
// passed its checks.
bool CModelSegmenter::Segment(const cv::Mat& input, cv::Mat& mask) {
    // The blob is made with an empty size, meaning no resizing, so a frame of another size would
    // reach the network unscaled.
    if (input.size() != m_inputSize || input.type() != CV_8UC3)
        return false;
    try {
        // RGB scaled to [0, 1], as the network was trained.
        cv::dnn::blobFromImage(input, m_blob, 1.0 / 255.0, cv::Size(), cv::Scalar(), true, false,
                               CV_32F);
        m_net.setInput(m_blob);
        m_net.forward(m_outputs);
    } catch (const cv::Exception&) {
        return false;
    }
    // Counts elements and ignores their layout: for a 256x144 input, outputs of 1x1x144x256 and
    // 1x144x256x1 both hold 36864 floats and pass.
    if (m_outputs.size() != 1 || m_outputs[0].depth() != CV_32F ||
        m_outputs[0].total() != static_cast<std::size_t>(m_inputSize.area()))
        return false;
    // The temporary header only wraps the network's output; the copy keeps the caller's mask
    // intact when the next forward reuses that memory.
    cv::Mat(m_inputSize, CV_32FC1, m_outputs[0].ptr<float>()).copyTo(mask);
    return true;
}

CFixedMaskSegmenter::CFixedMaskSegmenter(const cv::Mat& mask, cv::Size inputSize) {
    cv::Mat scaled;
    // Area interpolation averages when shrinking, so hard edges become values in between; 255 then
    // scales to 1.0 and 51 to 0.2.
    cv::resize(mask, scaled, inputSize, 0, 0, cv::INTER_AREA);
    scaled.convertTo(m_mask, CV_32F, 1.0 / 255.0);
}

bool CFixedMaskSegmenter::Segment(const cv::Mat&, cv::Mat& mask) {
    m_mask.copyTo(mask);
    return true;
}

} // namespace mirava
