#pragma once

#include "platform/V4l2Device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A scripted v4l2loopback node: what its driver answers, and what it was asked and given.
struct SFakeLoopbackNode {
    // The node
    bool bPresent = true; // false: the module is unloaded; opens and calls fail
    int nOpenError = 0;   // errno an open fails with (EACCES: not in the video group)
    std::string szDriver = "v4l2 loopback";
    std::string szCard = "Mirava Camera";
    bool bWritable = true;                 // offers video output: no other program writes it
    int nSetFormatError = 0;               // errno S_FMT fails with
    std::optional<v4l2_pix_format> answer; // the format the driver keeps; none: what is asked
    int nWriteError = 0;                   // errno every write fails with

    // What it was asked and given
    std::vector<unsigned long> requests;
    v4l2_format askedFormat{};
    v4l2_fract announcedInterval{};
    int nWrites = 0;
    std::vector<std::uint8_t> lastFrame;
};

// The nodes of a fake system, by path. A device opens a node by its path and answers as it is
// scripted at that moment, so a test can unload and reload the module between calls.
using FakeLoopbackNodes = std::map<std::string, SFakeLoopbackNode>;

class CFakeLoopbackDevice final : public mirava::IV4l2Device {
public:
    explicit CFakeLoopbackDevice(FakeLoopbackNodes& nodes) : m_nodes(nodes) {}

    bool Open(const std::string& szPath) override {
        const auto it = m_nodes.find(szPath);
        if (it == m_nodes.end() || !it->second.bPresent)
            return Fail(ENOENT);
        if (it->second.nOpenError != 0)
            return Fail(it->second.nOpenError);
        m_pNode = &it->second;
        return true;
    }
    void Close() override { m_pNode = nullptr; }
    bool IsOpen() const override { return m_pNode != nullptr; }

    bool Control(unsigned long nRequest, void* pArg) override {
        if (!m_pNode || !m_pNode->bPresent)
            return Fail(ENODEV);
        m_pNode->requests.push_back(nRequest);
        switch (nRequest) {
        case VIDIOC_QUERYCAP: {
            auto& cap = *static_cast<v4l2_capability*>(pArg);
            CopyText(cap.driver, m_pNode->szDriver);
            CopyText(cap.card, m_pNode->szCard);
            cap.device_caps = V4L2_CAP_STREAMING | V4L2_CAP_READWRITE |
                              (m_pNode->bWritable ? V4L2_CAP_VIDEO_OUTPUT : V4L2_CAP_VIDEO_CAPTURE);
            cap.capabilities = cap.device_caps | V4L2_CAP_DEVICE_CAPS;
            return true;
        }
        case VIDIOC_S_FMT: {
            if (m_pNode->nSetFormatError != 0)
                return Fail(m_pNode->nSetFormatError);
            auto& format = *static_cast<v4l2_format*>(pArg);
            m_pNode->askedFormat = format;
            if (!m_pNode->answer)
                m_pNode->answer = Packed(format.fmt.pix);
            format.fmt.pix = *m_pNode->answer;
            return true;
        }
        case VIDIOC_G_FMT: {
            if (!m_pNode->answer)
                return Fail(EINVAL);
            static_cast<v4l2_format*>(pArg)->fmt.pix = *m_pNode->answer;
            return true;
        }
        case VIDIOC_S_PARM:
            m_pNode->announcedInterval =
                static_cast<v4l2_streamparm*>(pArg)->parm.output.timeperframe;
            return true;
        default:
            return Fail(ENOTTY);
        }
    }

    bool Write(const void* pData, std::size_t nBytes) override {
        if (!m_pNode || !m_pNode->bPresent)
            return Fail(ENODEV);
        if (m_pNode->nWriteError != 0)
            return Fail(m_pNode->nWriteError);
        ++m_pNode->nWrites;
        const auto* pBytes = static_cast<const std::uint8_t*>(pData);
        m_pNode->lastFrame.assign(pBytes, pBytes + nBytes);
        return true;
    }

    void* Map(std::size_t, off_t) override { return nullptr; }
    void Unmap(void*, std::size_t) override {}
    EWait WaitReadable(int) override { return EWait::FAILED; }

    // The format as the driver completes a request: packed rows, one image.
    static v4l2_pix_format Packed(v4l2_pix_format pix) {
        pix.bytesperline = pix.width * 2;
        pix.sizeimage = pix.bytesperline * pix.height;
        return pix;
    }

private:
    template <std::size_t N>
    static void CopyText(__u8 (&field)[N], const std::string& szText) {
        std::memset(field, 0, N);
        std::memcpy(field, szText.data(), std::min(szText.size(), N - 1));
    }

    static bool Fail(int nError) {
        errno = nError;
        return false;
    }

    FakeLoopbackNodes& m_nodes;
    SFakeLoopbackNode* m_pNode = nullptr;
};
