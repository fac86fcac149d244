#include "effects/PersonSegmenter.h"

#include <opencv2/imgproc.hpp>

namespace mirava {

CModelSegmenter::CModelSegmenter(const cv::dnn::Net& net, cv::Size inputSize)
    : m_net(net), m_inputSize(inputSize) {
}

std::unique_ptr<CModelSegmenter> CModelSegmenter::Load(const std::filesystem::path& model,
                                                       cv::Size inputSize, std::string& error) {
    const std::string prefix = "cannot use the person-segmentation model " + model.string() + ": ";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(model, ec)) {
        error = prefix + "no such file";
        return nullptr;
    }
    cv::dnn::Net net;
    try {
        net = cv::dnn::readNetFromONNX(model.string());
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

bool CModelSegmenter::Segment(const cv::Mat& input, cv::Mat& mask) {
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
    if (m_outputs.size() != 1 || m_outputs[0].depth() != CV_32F ||
        m_outputs[0].total() != static_cast<std::size_t>(m_inputSize.area()))
        return false;
    cv::Mat(m_inputSize, CV_32FC1, m_outputs[0].ptr<float>()).copyTo(mask);
    return true;
}

CFixedMaskSegmenter::CFixedMaskSegmenter(const cv::Mat& mask, cv::Size inputSize) {
    cv::Mat scaled;
    cv::resize(mask, scaled, inputSize, 0, 0, cv::INTER_AREA);
    scaled.convertTo(m_mask, CV_32F, 1.0 / 255.0);
}

bool CFixedMaskSegmenter::Segment(const cv::Mat&, cv::Mat& mask) {
    m_mask.copyTo(mask);
    return true;
}

} // namespace mirava
