#pragma once

#include "frame/FrameScaler.h"
#include "pipeline/FrameNeed.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// The composed frame in every form the outputs ask for, each made once per frame however many
// outputs take it: scaled once per size (bilinearly, as cv::resize does), then coded once per
// form. YUV formats are BT.601 limited range; RGB formats get opaque alpha. What a form needs
// (tables, buffers) is kept while outputs keep asking for it, so a steady stream of frames
// allocates nothing; a form no output has asked for in a while is let go.
//
// Threads: the frame thread's alone.
class CFrameConversions {
public:
    // The frame every Get of this tick converts; it must stay as it is until the last Get.
    void SetFrame(const cv::Mat& composed, std::int64_t nTimeNs, std::uint64_t nSequence);
    // The frame in the form `need`, made now unless an earlier Get of this frame made it; valid
    // until the next SetFrame. Nullptr for a form that cannot be made (SFrameNeed::IsValid).
    const SOutputFrame* Get(const SFrameNeed& need);

    // How many forms were made for the current frame, and sizes scaled to: one each however many
    // outputs asked.
    int GetFormsMade() const { return m_nFormsMade; }
    int GetSizesScaled() const { return m_nSizesScaled; }

private:
    // Frames after which a form or a size nobody asked for is let go.
    static constexpr std::uint64_t KEPT_FOR_FRAMES = 100;

    struct SScaled {
        cv::Size size;
        CFrameScaler scaler;
        cv::Mat image;
        std::uint64_t nFrame = 0; // the frame `image` holds
        std::uint64_t nAsked = 0; // the last frame that asked for it
    };
    struct SForm {
        SFrameNeed need;
        std::vector<std::uint8_t> bytes;
        SOutputFrame frame;
        std::uint64_t nFrame = 0;
        std::uint64_t nAsked = 0;
    };

    const cv::Mat& Scaled(cv::Size size);
    void Convert(const cv::Mat& picture, SForm& form);
    void LetGoOfTheUnasked();

    cv::Mat m_composed;
    std::int64_t m_nTimeNs = 0;
    std::uint64_t m_nFrame = 0;
    int m_nFormsMade = 0;
    int m_nSizesScaled = 0;
    // unique_ptr: a frame handed out stays where it is while later Gets add forms.
    std::vector<std::unique_ptr<SScaled>> m_scaled;
    std::vector<std::unique_ptr<SForm>> m_forms;
    cv::Mat m_planar; // I420, on the way to NV12
};

} // namespace mirava
