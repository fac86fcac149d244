#pragma once

#include "effects/kinds/ImageItem.h"
#include "picture/Picture.h"

#include <cstdint>
#include <vector>

namespace mirava {

// Longest side an overlay's frames are scaled to: far beyond the working frame, short enough that
// a forged size cannot keep the scaling busy for seconds.
inline constexpr int OVERLAY_MAX_SIDE = 8192;

// A package picture in a movable, resizable rectangle: a still picture or an animation whose
// frames are stacked top to bottom in one strip, each frame with the opacity mask cut from the
// strip's alpha. An animation loops or plays once; played out, the item finishes itself.
class COverlayItem : public CImageItem {
public:
    // Cuts `picture` into nFrameCount frames of equal height, each scaled to nWidth x nHeight
    // (10 x 10 when either is below 1). The kind code is ignored: the item stays KIND_OVERLAY.
    // False for an invalid picture, a frame count below 1 or above the picture's height, and
    // for a frame size it cannot take (CanTakeSize).
    bool Load(const CPicture& picture, int nKind, int nFrameCount, int nWidth,
              int nHeight) override;
    // Whether every frame may be scaled to nWidth x nHeight: both sides within
    // 1..OVERLAY_MAX_SIDE and the pixels of all frames together within PICTURE_MAX_PIXELS.
    bool CanTakeSize(int nWidth, int nHeight) const;
    // A size of at least 1 that the frames cannot take is refused: the item keeps its size, so
    // no later draw scales its frames to it. Sizes below 1 are kept as given.
    void SetSize(int nWidth, int nHeight) override;
    // Appends nCount display durations in milliseconds; false, changing nothing, when the
    // array is missing or nCount is not the frame count. Without them frame 0 shows for ever.
    bool SetFrameDurations(const std::int32_t* pDurations, int nCount);
    void SetLooping(bool bLooping) { m_bLooping = bLooping; }

    // The frame the clock has reached; a play-once animation that has played out finishes the
    // item (once) and keeps showing its last frame.
    cv::Mat GetCurrentImage(const cv::Mat& frame) override;
    // The mask of the frame the clock has reached, by its own reading of the clock.
    cv::Mat GetCurrentMask() override;
    // Each frame is brought to the current size when it is shown, so nothing is left to do.
    void Refresh(const cv::Mat& frame) override;
    // Sets the size the frames are shown at. A frame and its mask are scaled from their source
    // when they are next shown at a size they do not have yet: a resize costs one frame per draw
    // however long the animation, repeated resizing never degrades the picture, and an
    // unchanged size costs nothing.
    void FitToSize(int nWidth, int nHeight) override;

private:
    static constexpr int FRAME_PLAYED_OUT = -1;
    // Index of the frame to show at the clock's current time: starts the clock on the first
    // call, restarts it when time went backwards; FRAME_PLAYED_OUT when a play-once animation
    // has ended.
    int CurrentFrameIndex();
    // Frame nIndex's picture or mask at the current size.
    const cv::Mat& Fitted(std::vector<cv::Mat>& current, const std::vector<cv::Mat>& sources,
                          int nIndex);

    std::vector<cv::Mat> m_sourceFrames;
    std::vector<cv::Mat> m_currentFrames;
    std::vector<cv::Mat> m_sourceMasks;
    std::vector<cv::Mat> m_currentMasks;
    cv::Size m_fitSize;
    std::vector<std::int64_t> m_frameDurationsMs;
    bool m_bLooping = true;
    std::int64_t m_nStartMs = -1;
    int m_nFrameCount = 0;
};

} // namespace mirava
