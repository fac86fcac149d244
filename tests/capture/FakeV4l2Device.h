#pragma once

#include "platform/V4l2Device.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One mode a scripted camera lists: a format, a size and its frame intervals (none: the camera
// does not list them).
struct SFakeMode {
    // A mode without intervals makes the rate enumeration fail at its first index, while its size
    // is still listed.
    std::uint32_t nFormat;
    int nWidth;
    int nHeight;
    std::vector<v4l2_fract> intervals;
};

// A scripted V4L2 camera: the formats and modes it offers (or the one size it settles on when it
// lists none), whether it is held by another program or unplugged, and frames that the test
// delivers into the queued buffers. Every byte of frame n is n (mod 256), so a grab tells which
// frame it returned, unless the script makes the frames' bytes. Records what it was asked.
class CFakeV4l2Device final : public mirava::IV4l2Device {
public:
    // Buffer n is given the offset n * OFFSET_STEP, and Map divides to get n back: offset 2097152
    // is buffer 2. The offsets are only tokens, so a buffer may be larger than the step.
    static constexpr off_t OFFSET_STEP = 1 << 20;

    // The camera
    bool m_bPresent = true;
    bool m_bCapture = true;
    std::string m_szCard = "Fake Camera";
    std::string m_szBus = "usb-0000:00:14.0-1";
    std::vector<std::uint32_t> m_offered{V4L2_PIX_FMT_GREY};
    int m_nWidth = 320; // the size it settles on when it lists no modes
    int m_nHeight = 240;
    std::vector<SFakeMode> m_modes;                       // listed one by one
    std::optional<v4l2_frmsize_stepwise> m_sizeRange;     // or as a range, for every format
    std::optional<v4l2_frmival_stepwise> m_intervalRange; // the range's rates
    bool m_bRefusesParm = false;                          // VIDIOC_S_PARM and G_PARM
    bool m_bBusy = false;
    std::atomic<bool> m_bUnplugged = false; // may be pulled while another thread grabs
    bool m_bDeliverOnStart = true;          // the first frame comes as soon as the stream starts
    std::function<void()> m_onWait;         // runs when a wait finds no frame, before it gives up
    // Waits last until a frame comes or their time-out passes: for a thread that waits while
    // another delivers (the capture's decoding thread, fed by the test). Otherwise a wait that
    // finds no frame gives up at once, as its time-out would have, since none can come meanwhile.
    bool m_bRealTimeWaits = false;
    // The bytes of frame n, when set; cut to the buffer's size.
    std::function<std::vector<std::uint8_t>(int nFrame)> m_makeFrame;

    // What it was asked
    std::string m_openedPath;
    // The format settled on, which differs from the one asked when that is not offered.
    std::uint32_t m_nSetFormat = 0;
    int m_nSetWidth = 0; // as asked
    int m_nSetHeight = 0;
    // Stays 0/0 until a VIDIOC_S_PARM is accepted, so a test can tell that no rate was asked.
    v4l2_fract m_askedInterval{0, 0};
    std::vector<int> m_waitsMs;
    // Counts each Control call, failed ones included.
    int m_nControls = 0;

    // Lists these modes and their formats.
    void OfferModes(std::vector<SFakeMode> modes) {
        m_modes = std::move(modes);
        // The formats are derived from the modes, each once and in order of first appearance. This
        // keeps the two lists in step, which SetFormat relies on when it takes the first mode of
        // an offered format.
        m_offered.clear();
        for (const SFakeMode& mode : m_modes) {
            if (std::find(m_offered.begin(), m_offered.end(), mode.nFormat) == m_offered.end())
                m_offered.push_back(mode.nFormat);
        }
    }

    // Fills the oldest queued buffers with the next n frames; frames that find no buffer are
    // dropped, as drivers do.
    void Deliver(int n = 1, std::uint32_t nFlags = 0) {
        std::lock_guard lock(m_mutex);
        // A frame that finds no buffer uses up no number: with two buffers queued, Deliver(5)
        // makes frames 1 and 2, and the next one delivered is frame 3.
        for (int i = 0; i < n && m_bStreamOn && !m_queued.empty(); ++i) {
            const unsigned nIndex = m_queued.front();
            m_queued.pop_front();
            std::vector<std::uint8_t>& buffer = m_buffers[nIndex];
            std::size_t nBytes = buffer.size();
            if (m_makeFrame) {
                // The script runs under the mutex and is given the frame's number, counted from 1.
                const std::vector<std::uint8_t> bytes = m_makeFrame(m_nNextFrame++);
                // A shorter frame leaves old bytes behind it in the buffer, so the reader has to
                // go by bytesused.
                nBytes = std::min(bytes.size(), buffer.size());
                std::copy_n(bytes.begin(), nBytes, buffer.begin());
            } else {
                // Frame 257 is filled with 1 again, so the bytes tell frames apart only within 256
                // of each other.
                std::memset(buffer.data(), m_nNextFrame++ % 256, buffer.size());
            }
            m_filled.push_back({nIndex, nFlags, nBytes});
        }
        m_delivered.notify_all();
    }
    std::string OpenedPath() const {
        std::lock_guard lock(m_mutex);
        return m_openedPath;
    }
    int LastFrame() const {
        std::lock_guard lock(m_mutex);
        // 0 until the first frame has been delivered.
        return m_nNextFrame - 1;
    }
    std::size_t QueuedCount() const {
        std::lock_guard lock(m_mutex);
        // Counts only buffers waiting for a frame, not those filled or in the caller's hands, so a
        // buffer that is never given back shows up here as missing.
        return m_queued.size();
    }
    bool IsStreaming() const {
        std::lock_guard lock(m_mutex);
        return m_bStreamOn;
    }

    bool Open(const std::string& szPath) override {
        std::lock_guard lock(m_mutex);
        if (!m_bPresent || m_bUnplugged)
            return Fail(ENOENT);
        m_bOpen = true;
        m_openedPath = szPath;
        return true;
    }
    // The buffers and the frame counter survive, so mapped memory stays valid and a stream started
    // after reopening goes on with the next number.
    void Close() override {
        std::lock_guard lock(m_mutex);
        m_bOpen = false;
        m_bStreamOn = false;
        m_queued.clear();
        m_filled.clear();
    }
    bool IsOpen() const override {
        std::lock_guard lock(m_mutex);
        return m_bOpen;
    }

    // Takes the place of ioctl: pArg must point to the structure that belongs to the request, and
    // it is filled in place. An unplugged camera answers every request with ENODEV, before any
    // other check.
    bool Control(unsigned long nRequest, void* pArg) override {
        std::lock_guard lock(m_mutex);
        ++m_nControls;
        if (m_bUnplugged)
            return Fail(ENODEV);
        switch (nRequest) {
        case VIDIOC_QUERYCAP:
            return QueryCap(*static_cast<v4l2_capability*>(pArg));
        case VIDIOC_ENUM_FMT: {
            auto& desc = *static_cast<v4l2_fmtdesc*>(pArg);
            // EINVAL past the last index is how V4L2 ends an enumeration, and callers loop until
            // they get it.
            if (desc.index >= m_offered.size())
                return Fail(EINVAL);
            desc.pixelformat = m_offered[desc.index];
            return true;
        }
        case VIDIOC_ENUM_FRAMESIZES:
            return EnumSizes(*static_cast<v4l2_frmsizeenum*>(pArg));
        case VIDIOC_ENUM_FRAMEINTERVALS:
            return EnumIntervals(*static_cast<v4l2_frmivalenum*>(pArg));
        case VIDIOC_S_FMT:
            return SetFormat(*static_cast<v4l2_format*>(pArg));
        case VIDIOC_S_PARM:
        case VIDIOC_G_PARM: {
            if (m_bRefusesParm)
                return Fail(ENOTTY);
            auto& parm = *static_cast<v4l2_streamparm*>(pArg);
            // Setting records the wish and settles on a rate. Both requests then report the rate
            // in force, which may not be the one asked.
            if (nRequest == VIDIOC_S_PARM) {
                m_askedInterval = parm.parm.capture.timeperframe;
                m_interval = NearestInterval(m_askedInterval);
            }
            parm.parm.capture.timeperframe = m_interval;
            return true;
        }
        case VIDIOC_REQBUFS: {
            auto& request = *static_cast<v4l2_requestbuffers*>(pArg);
            request.count = std::min(request.count, 4u);
            // The size comes from SetFormat, so a format must be set first or the buffers are
            // empty. Requesting again replaces the buffers, and pointers from earlier Map calls
            // are then no longer valid.
            m_buffers.assign(request.count, std::vector<std::uint8_t>(m_nImageBytes));
            return true;
        }
        case VIDIOC_QUERYBUF: {
            auto& buffer = *static_cast<v4l2_buffer*>(pArg);
            if (buffer.index >= m_buffers.size())
                return Fail(EINVAL);
            // Map accepts only this exact length.
            buffer.length = static_cast<__u32>(m_buffers[buffer.index].size());
            buffer.m.offset = static_cast<__u32>(buffer.index * OFFSET_STEP);
            return true;
        }
        case VIDIOC_QBUF:
            // The index must be one that VIDIOC_REQBUFS granted, as Deliver uses it to look up the
            // buffer.
            m_queued.push_back(static_cast<v4l2_buffer*>(pArg)->index);
            return true;
        case VIDIOC_DQBUF: {
            // Like a device opened non-blocking: with no frame ready it fails at once with EAGAIN,
            // and waiting is left to WaitReadable.
            if (m_filled.empty())
                return Fail(EAGAIN);
            auto& buffer = *static_cast<v4l2_buffer*>(pArg);
            buffer.index = m_filled.front().nIndex;
            buffer.flags = m_filled.front().nFlags;
            buffer.bytesused = static_cast<__u32>(m_filled.front().nBytes);
            m_filled.pop_front();
            return true;
        }
        case VIDIOC_STREAMON:
            // The flag must be set before Deliver, which does nothing while the stream is off. The
            // first frame also needs a buffer queued before the start.
            m_bStreamOn = true;
            if (m_bDeliverOnStart)
                Deliver();
            return true;
        case VIDIOC_STREAMOFF:
            m_bStreamOn = false;
            // As in V4L2, stopping takes every buffer off both lists, so they must be queued again
            // before the next start.
            m_queued.clear();
            m_filled.clear();
            return true;
        default:
            return Fail(ENOTTY);
        }
    }

    void* Map(std::size_t nLength, off_t nOffset) override {
        std::lock_guard lock(m_mutex);
        const auto nIndex = static_cast<std::size_t>(nOffset / OFFSET_STEP);
        if (nIndex >= m_buffers.size() || nLength != m_buffers[nIndex].size())
            return nullptr;
        // The caller gets the buffer's own memory, so what Deliver writes is seen without a copy,
        // and Unmap has nothing to free.
        return m_buffers[nIndex].data();
    }
    void Unmap(void*, std::size_t) override {}

    EWait WaitReadable(int nTimeoutMs) override {
        std::unique_lock lock(m_mutex);
        m_waitsMs.push_back(nTimeoutMs);
        if (m_bUnplugged)
            return EWait::FAILED;
        if (m_filled.empty() && m_onWait)
            m_onWait();
        if (m_bRealTimeWaits)
            m_delivered.wait_for(lock, std::chrono::milliseconds(nTimeoutMs),
                                 [this] { return !m_filled.empty() || m_bUnplugged; });
        if (m_bUnplugged)
            return EWait::FAILED;
        return m_filled.empty() ? EWait::TIMEOUT : EWait::READY;
    }

    bool Write(const void*, std::size_t) override {
        return Fail(EINVAL);
    } // a camera takes no frames

private:
    struct SFilled {
        unsigned nIndex;
        std::uint32_t nFlags;
        std::size_t nBytes;
    };

    // Returns false so that a caller can set errno and fail in one statement.
    static bool Fail(int nError) {
        errno = nError;
        return false;
    }

    // An interval is seconds per frame, so 1/30 gives 30. A zero numerator gives 0 instead of a
    // division by zero.
    static double Fps(const v4l2_fract& interval) {
        return interval.numerator ? double(interval.denominator) / interval.numerator : 0;
    }

    bool QueryCap(v4l2_capability& cap) const {
        // snprintf cuts a long text to the field and still ends it with a zero.
        std::snprintf(reinterpret_cast<char*>(cap.driver), sizeof cap.driver, "fake");
        std::snprintf(reinterpret_cast<char*>(cap.card), sizeof cap.card, "%s", m_szCard.c_str());
        std::snprintf(reinterpret_cast<char*>(cap.bus_info), sizeof cap.bus_info, "%s",
                      m_szBus.c_str());
        cap.device_caps = m_bCapture ? V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING
                                     : V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
        // V4L2_CAP_DEVICE_CAPS tells the reader that device_caps is filled in and describes this
        // node.
        cap.capabilities = cap.device_caps | V4L2_CAP_DEVICE_CAPS;
        return true;
    }

    // The pointers lead into m_modes and hold only until that list changes.
    std::vector<const SFakeMode*> ModesOf(std::uint32_t nFormat) const {
        std::vector<const SFakeMode*> modes;
        for (const SFakeMode& mode : m_modes) {
            if (mode.nFormat == nFormat)
                modes.push_back(&mode);
        }
        return modes;
    }

    const SFakeMode* FindMode(std::uint32_t nFormat, __u32 nWidth, __u32 nHeight) const {
        for (const SFakeMode* pMode : ModesOf(nFormat)) {
            if (__u32(pMode->nWidth) == nWidth && __u32(pMode->nHeight) == nHeight)
                return pMode;
        }
        return nullptr;
    }

    bool EnumSizes(v4l2_frmsizeenum& entry) const {
        if (m_sizeRange) {
            // A range is one single entry, so index 1 already ends the enumeration.
            if (entry.index > 0)
                return Fail(EINVAL);
            entry.type = V4L2_FRMSIZE_TYPE_STEPWISE;
            entry.stepwise = *m_sizeRange;
            return true;
        }
        const auto modes = ModesOf(entry.pixel_format);
        // The index counts only the modes of the asked format: with YUYV, MJPEG and YUYV listed,
        // index 1 for YUYV is the third mode.
        if (entry.index >= modes.size())
            return Fail(EINVAL);
        entry.type = V4L2_FRMSIZE_TYPE_DISCRETE;
        entry.discrete = {__u32(modes[entry.index]->nWidth), __u32(modes[entry.index]->nHeight)};
        return true;
    }

    bool EnumIntervals(v4l2_frmivalenum& entry) const {
        if (m_intervalRange) {
            if (entry.index > 0)
                return Fail(EINVAL);
            entry.type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
            entry.stepwise = *m_intervalRange;
            return true;
        }
        const SFakeMode* pMode = FindMode(entry.pixel_format, entry.width, entry.height);
        // A size that is not listed and an index past the last rate end the enumeration alike.
        if (!pMode || entry.index >= pMode->intervals.size())
            return Fail(EINVAL);
        entry.type = V4L2_FRMIVAL_TYPE_DISCRETE;
        entry.discrete = pMode->intervals[entry.index];
        return true;
    }

    // What the driver settles on for an asked interval: the nearest it offers at the size set.
    v4l2_fract NearestInterval(const v4l2_fract& asked) const {
        // With a range the asked interval is taken as it is, without holding it to the range's
        // limits.
        if (m_intervalRange)
            return asked;
        const SFakeMode* pMode = FindMode(m_nSetFormat, __u32(m_nWidth), __u32(m_nHeight));
        if (!pMode || pMode->intervals.empty())
            return asked;
        // Nearness is measured in frames per second, not in interval length: asked for 1/20 with
        // 1/30 and 1/15 offered, the gaps are 10 and 5, so 1/15 wins. At equal gaps the one listed
        // first wins.
        return *std::min_element(pMode->intervals.begin(), pMode->intervals.end(),
                                 [&asked](const v4l2_fract& a, const v4l2_fract& b) {
                                     return std::abs(Fps(a) - Fps(asked)) <
                                            std::abs(Fps(b) - Fps(asked));
                                 });
    }

    // Like a driver, it changes what it cannot do instead of refusing it, and writes the result
    // back into the caller's structure. Only a camera held elsewhere fails, with EBUSY and nothing
    // changed.
    bool SetFormat(v4l2_format& format) {
        if (m_bBusy)
            return Fail(EBUSY);
        auto& pix = format.fmt.pix;
        if (std::find(m_offered.begin(), m_offered.end(), pix.pixelformat) == m_offered.end())
            pix.pixelformat = m_offered.front();
        m_nSetFormat = pix.pixelformat;
        // Kept before the size is adjusted, so a test sees what was asked even where the camera
        // settles on something else.
        m_nSetWidth = static_cast<int>(pix.width);
        m_nSetHeight = static_cast<int>(pix.height);
        if (m_sizeRange) { // any size on the range; the test asks for sizes on it
            m_nWidth = m_nSetWidth;
            m_nHeight = m_nSetHeight;
        } else if (!m_modes.empty() && !FindMode(pix.pixelformat, pix.width, pix.height)) {
            // A size that is not listed becomes the first one listed for the format, not the
            // nearest.
            m_nWidth = ModesOf(pix.pixelformat).front()->nWidth;
            m_nHeight = ModesOf(pix.pixelformat).front()->nHeight;
        } else if (!m_modes.empty()) {
            m_nWidth = m_nSetWidth;
            m_nHeight = m_nSetHeight;
        }
        // With neither a range nor modes the size was not touched above: by default 640x480 asked
        // gives 320x240.
        pix.width = static_cast<__u32>(m_nWidth);
        pix.height = static_cast<__u32>(m_nHeight);
        const bool bPacked = pix.pixelformat == V4L2_PIX_FMT_YUYV;
        const bool bJpeg = pix.pixelformat == V4L2_PIX_FMT_MJPEG;
        pix.bytesperline = bJpeg ? 0 : m_nWidth * (bPacked ? 2 : 1);
        // YUYV takes 2 bytes a pixel, so 640x480 has rows of 1280 bytes and an image of 614400.
        // MJPEG has no row length and gets the same 2 bytes a pixel as room; Deliver cuts longer
        // frames to it.
        m_nImageBytes = static_cast<std::size_t>(m_nWidth) * m_nHeight * (bPacked || bJpeg ? 2 : 1);
        pix.sizeimage = static_cast<__u32>(m_nImageBytes);
        // This undoes an earlier VIDIOC_S_PARM, so a rate has to be asked after the format is set.
        m_interval = {1, 30}; // a new format starts at the driver's default rate
        return true;
    }

    mutable std::recursive_mutex m_mutex; // m_onWait may deliver from inside a wait
    // The plain condition_variable works only with std::mutex, not with a recursive one.
    std::condition_variable_any m_delivered;
    bool m_bOpen = false;
    bool m_bStreamOn = false;
    std::size_t m_nImageBytes = 0;
    v4l2_fract m_interval{1, 30};
    std::vector<std::vector<std::uint8_t>> m_buffers;
    // Indices of buffers waiting for a frame, oldest first. Deliver moves an index on to m_filled,
    // and VIDIOC_DQBUF takes it from there to the caller, who must queue it again.
    std::deque<unsigned> m_queued;
    std::deque<SFilled> m_filled;
    int m_nNextFrame = 1;
};
