#pragma once

#include "capture/V4l2Device.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

// A scripted V4L2 camera: the formats and the one size it offers, whether it is held by another
// program or unplugged, and frames that the test delivers into the queued buffers. Every byte of
// frame n is n (mod 256), so a grab tells which frame it returned. Records what it was asked.
class CFakeV4l2Device final : public mirava::IV4l2Device {
public:
    static constexpr off_t OFFSET_STEP = 1 << 20;

    // The camera
    bool m_bPresent = true;
    bool m_bCapture = true;
    std::vector<std::uint32_t> m_offered{V4L2_PIX_FMT_GREY};
    int m_nWidth = 320;
    int m_nHeight = 240;
    bool m_bBusy = false;
    bool m_bUnplugged = false;
    bool m_bDeliverOnStart = true;  // the first frame comes as soon as the stream starts
    std::function<void()> m_onWait; // runs when a wait finds no frame, before it gives up

    // What it was asked
    std::uint32_t m_nSetFormat = 0;
    std::vector<int> m_waitsMs;
    int m_nControls = 0;

    // Fills the oldest queued buffers with the next n frames; frames that find no buffer are
    // dropped, as drivers do.
    void Deliver(int n = 1, std::uint32_t nFlags = 0) {
        for (int i = 0; i < n && m_bStreamOn && !m_queued.empty(); ++i) {
            const unsigned nIndex = m_queued.front();
            m_queued.pop_front();
            std::memset(m_buffers[nIndex].data(), m_nNextFrame++ % 256, m_buffers[nIndex].size());
            m_filled.push_back({nIndex, nFlags});
        }
    }
    int LastFrame() const { return m_nNextFrame - 1; }
    std::size_t QueuedCount() const { return m_queued.size(); }
    bool IsStreaming() const { return m_bStreamOn; }

    bool Open(const std::string&) override {
        if (!m_bPresent || m_bUnplugged)
            return Fail(ENOENT);
        m_bOpen = true;
        return true;
    }
    void Close() override {
        m_bOpen = false;
        m_bStreamOn = false;
        m_queued.clear();
        m_filled.clear();
    }
    bool IsOpen() const override { return m_bOpen; }

    bool Control(unsigned long nRequest, void* pArg) override {
        ++m_nControls;
        if (m_bUnplugged)
            return Fail(ENODEV);
        switch (nRequest) {
        case VIDIOC_QUERYCAP:
            return QueryCap(*static_cast<v4l2_capability*>(pArg));
        case VIDIOC_ENUM_FMT: {
            auto& desc = *static_cast<v4l2_fmtdesc*>(pArg);
            if (desc.index >= m_offered.size())
                return Fail(EINVAL);
            desc.pixelformat = m_offered[desc.index];
            return true;
        }
        case VIDIOC_S_FMT:
            return SetFormat(*static_cast<v4l2_format*>(pArg));
        case VIDIOC_REQBUFS: {
            auto& request = *static_cast<v4l2_requestbuffers*>(pArg);
            request.count = std::min(request.count, 4u);
            m_buffers.assign(request.count, std::vector<std::uint8_t>(m_nImageBytes));
            return true;
        }
        case VIDIOC_QUERYBUF: {
            auto& buffer = *static_cast<v4l2_buffer*>(pArg);
            if (buffer.index >= m_buffers.size())
                return Fail(EINVAL);
            buffer.length = static_cast<__u32>(m_buffers[buffer.index].size());
            buffer.m.offset = static_cast<__u32>(buffer.index * OFFSET_STEP);
            return true;
        }
        case VIDIOC_QBUF:
            m_queued.push_back(static_cast<v4l2_buffer*>(pArg)->index);
            return true;
        case VIDIOC_DQBUF: {
            if (m_filled.empty())
                return Fail(EAGAIN);
            auto& buffer = *static_cast<v4l2_buffer*>(pArg);
            buffer.index = m_filled.front().first;
            buffer.flags = m_filled.front().second;
            buffer.bytesused = static_cast<__u32>(m_nImageBytes);
            m_filled.pop_front();
            return true;
        }
        case VIDIOC_STREAMON:
            m_bStreamOn = true;
            if (m_bDeliverOnStart)
                Deliver();
            return true;
        case VIDIOC_STREAMOFF:
            m_bStreamOn = false;
            m_queued.clear();
            m_filled.clear();
            return true;
        default:
            return Fail(ENOTTY);
        }
    }

    void* Map(std::size_t nLength, off_t nOffset) override {
        const auto nIndex = static_cast<std::size_t>(nOffset / OFFSET_STEP);
        if (nIndex >= m_buffers.size() || nLength != m_buffers[nIndex].size())
            return nullptr;
        return m_buffers[nIndex].data();
    }
    void Unmap(void*, std::size_t) override {}

    EWait WaitReadable(int nTimeoutMs) override {
        m_waitsMs.push_back(nTimeoutMs);
        if (m_bUnplugged)
            return EWait::FAILED;
        if (m_filled.empty() && m_onWait)
            m_onWait();
        if (!m_filled.empty())
            return EWait::READY;
        std::this_thread::sleep_for(std::chrono::milliseconds(nTimeoutMs));
        return EWait::TIMEOUT;
    }

    bool Write(const void*, std::size_t) override {
        return Fail(EINVAL);
    } // a camera takes no frames

private:
    static bool Fail(int nError) {
        errno = nError;
        return false;
    }

    bool QueryCap(v4l2_capability& cap) const {
        std::strcpy(reinterpret_cast<char*>(cap.driver), "fake");
        std::strcpy(reinterpret_cast<char*>(cap.card), "Fake Camera");
        cap.device_caps = m_bCapture ? V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING
                                     : V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
        cap.capabilities = cap.device_caps | V4L2_CAP_DEVICE_CAPS;
        return true;
    }

    bool SetFormat(v4l2_format& format) {
        if (m_bBusy)
            return Fail(EBUSY);
        auto& pix = format.fmt.pix;
        if (std::find(m_offered.begin(), m_offered.end(), pix.pixelformat) == m_offered.end())
            pix.pixelformat = m_offered.front();
        m_nSetFormat = pix.pixelformat;
        pix.width = static_cast<__u32>(m_nWidth);
        pix.height = static_cast<__u32>(m_nHeight);
        const bool bPacked = pix.pixelformat == V4L2_PIX_FMT_YUYV;
        pix.bytesperline = pix.pixelformat == V4L2_PIX_FMT_MJPEG ? 0 : m_nWidth * (bPacked ? 2 : 1);
        m_nImageBytes = static_cast<std::size_t>(m_nWidth) * m_nHeight * (bPacked ? 2 : 1);
        pix.sizeimage = static_cast<__u32>(m_nImageBytes);
        return true;
    }

    bool m_bOpen = false;
    bool m_bStreamOn = false;
    std::size_t m_nImageBytes = 0;
    std::vector<std::vector<std::uint8_t>> m_buffers;
    std::deque<unsigned> m_queued;
    std::deque<std::pair<unsigned, std::uint32_t>> m_filled; // buffer index, flags
    int m_nNextFrame = 1;
};
