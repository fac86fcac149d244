/*
 * Finds, opens and feeds the loopback device. A node is accepted only after it has passed the
 * capability check and agreed on a format; the layout the driver settled on then becomes the need
 * that NextNeed() returns and Write() insists on. A write error closes the device and sets a retry
 * time, and later NextNeed() calls do the reopening, so no timer or extra thread is involved. The
 * error paths read errno straight after the failing call, before anything else can change it.
 */
#include "pipeline/LoopbackOutput.h"

#include <cerrno>
#include <cstring>

namespace mirava {

namespace {

// Larger than any camera picture: a driver's answer past it is not taken.
constexpr int MAX_SIDE = 8192;

// Gives back false in every case, so a check can store its reason and leave in one return
// statement.
bool Fail(std::string& szReason, std::string szText) {
    szReason = std::move(szText);
    return false;
}

std::string OpenFailure(const std::string& szPath, int nError) {
    if (nError == EACCES || nError == EPERM)
        return "no permission to write " + szPath + " (join the video group, see README)";
    return "cannot open " + szPath + ": " + std::strerror(nError);
}

// The node's capabilities: loopback driver, and free for writing. With exclusive_caps=1 a node
// that another program writes offers capture only.
bool CheckNode(IV4l2Device& device, const std::string& szPath, std::string& szLabel,
               std::string& szReason) {
    v4l2_capability cap{};
    if (!device.Control(VIDIOC_QUERYCAP, &cap))
        return Fail(szReason, "cannot query " + szPath + ": " + std::strerror(errno));
    if (CapabilityText(cap.driver, sizeof cap.driver) != LOOPBACK_DRIVER_NAME)
        return Fail(szReason, szPath + " is not a v4l2loopback device");
    // `capabilities` covers the whole physical device; when the driver also fills `device_caps`,
    // those are the ones of this node and decide whether it can be written.
    const __u32 nCaps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(nCaps & V4L2_CAP_VIDEO_OUTPUT))
        return Fail(szReason, szPath + " is already written by another program");
    szLabel = CapabilityText(cap.card, sizeof cap.card);
    return true;
}

// Asks for YUYV at the wanted size and takes what the driver answers.
bool NegotiateFormat(IV4l2Device& device, const SLoopbackSettings& settings,
                     const std::string& szPath, SFrameNeed& need, std::string& szReason) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    format.fmt.pix.width = static_cast<__u32>(settings.nWidth);
    format.fmt.pix.height = static_cast<__u32>(settings.nHeight);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    format.fmt.pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
    format.fmt.pix.ycbcr_enc = V4L2_YCBCR_ENC_601;
    format.fmt.pix.quantization = V4L2_QUANTIZATION_LIM_RANGE;
    if (!device.Control(VIDIOC_S_FMT, &format)) {
        if (errno == EBUSY)
            return Fail(szReason, szPath + " is already written by another program");
        return Fail(szReason,
                    "cannot set the picture format of " + szPath + ": " + std::strerror(errno));
    }
    // Should this query fail, `format` still holds what VIDIOC_S_FMT wrote back into it, and that
    // is used.
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    if (device.Control(VIDIOC_G_FMT, &current))
        format = current;
    const v4l2_pix_format& pix = format.fmt.pix;
    if (pix.pixelformat != V4L2_PIX_FMT_YUYV)
        return Fail(szReason, szPath + " is held in another picture format by its readers");
    // The caller's need is overwritten before the checks below, so after a failure it may hold a
    // refused layout. NextNeed() and Write() look at it only with a device open.
    need = {{static_cast<int>(pix.width), static_cast<int>(pix.height)},
            EFrameFormat::YUY2,
            false,
            pix.bytesperline,
            pix.sizeimage};
    // Compared unsigned, as the driver gave them: a huge width could turn negative in the cast to
    // int above.
    if (pix.width > static_cast<__u32>(MAX_SIDE) || pix.height > static_cast<__u32>(MAX_SIDE) ||
        !need.IsValid())
        return Fail(szReason, szPath + " asks for a picture size Mirava cannot fill (" +
                                  std::to_string(pix.width) + "x" + std::to_string(pix.height) +
                                  ")");
    return true;
}

// Readers see our real rate rather than the driver's default; a driver that keeps its own is
// no reason to give up the device.
void AnnounceFrameRate(IV4l2Device& device, int nFramesPerSecond) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    // Seconds per frame, not frames per second: 20 frames per second is sent as 1/20.
    parm.parm.output.timeperframe = {1, static_cast<__u32>(nFramesPerSecond)};
    device.Control(VIDIOC_S_PARM, &parm);
}

} // namespace

CLoopbackOutput::CLoopbackOutput(SLoopbackSettings settings, DeviceMaker makeDevice,
                                 const IClock& clock)
    : m_settings(std::move(settings)), m_makeDevice(std::move(makeDevice)), m_clock(clock) {
    if (!m_makeDevice)
        m_makeDevice = [] { return std::make_unique<CV4l2Device>(); };
}

bool CLoopbackOutput::Open() {
    // With retrying off, a failure here is reported as MISSING and stays final: NextNeed() tries
    // again only after a loss.
    m_bRetrying = false;
    return OpenDevice();
}

bool CLoopbackOutput::OpenDevice() {
    std::string szReason;
    bool bOpen = false;
    if (!m_settings.szDevice.empty()) {
        // A named device is the only candidate; its failure does not fall back to the listed
        // nodes.
        bOpen = OpenNode(m_settings.szDevice, szReason);
    } else {
        // With loopback nodes that all fail, the first one's reason says what to do.
        std::string szFirstReason = "see README";
        const std::vector<SLoopbackNode> nodes =
            ListLoopbackNodes(m_settings.sysfsFolder, m_settings.devFolder);
        for (std::size_t i = 0; i < nodes.size() && !bOpen; ++i) {
            bOpen = OpenNode(nodes[i].szPath, szReason);
            if (i == 0)
                szFirstReason = szReason;
        }
        szReason = szFirstReason;
    }
    // A failed retry leaves the LOST status in place, so the user keeps reading which camera went
    // away and why.
    if (bOpen)
        m_status.Set({EOutputState::LIVE, m_label + " (" + m_path + ")"});
    else if (!m_bRetrying)
        m_status.Set({EOutputState::MISSING, szReason});
    return bOpen;
}

// The new device stays local until every check has passed, so a refused node is dropped on return
// and m_pDevice, m_label and m_path keep their values.
bool CLoopbackOutput::OpenNode(const std::string& szPath, std::string& szReason) {
    std::unique_ptr<IV4l2Device> pDevice = m_makeDevice();
    if (!pDevice->Open(szPath))
        return Fail(szReason, OpenFailure(szPath, errno));
    std::string szLabel;
    if (!CheckNode(*pDevice, szPath, szLabel, szReason) ||
        !NegotiateFormat(*pDevice, m_settings, szPath, m_need, szReason))
        return false;
    AnnounceFrameRate(*pDevice, m_settings.nFramesPerSecond);
    m_pDevice = std::move(pDevice);
    m_label = szLabel;
    m_path = szPath;
    return true;
}

std::optional<SFrameNeed> CLoopbackOutput::NextNeed() {
    if (!m_pDevice) {
        if (!m_bRetrying || m_clock.NowMs() < m_nRetryAtMs)
            return std::nullopt;
        if (!OpenDevice()) {
            // Counted from the end of the attempt: one that fails at 10000 ms is followed by the
            // next at 13000 ms with the default pause.
            m_nRetryAtMs = m_clock.NowMs() + m_settings.nRetryMs;
            return std::nullopt;
        }
        m_bRetrying = false;
    }
    return m_need;
}

void CLoopbackOutput::Write(const SOutputFrame& frame) {
    // The byte layout must be exactly the one agreed with the driver, so a frame made for any
    // other need is skipped.
    if (!m_pDevice || frame.need != m_need)
        return;
    if (m_pDevice->Write(frame.pBytes, frame.nBytes)) {
        ++m_nWritten;
    } else if (errno == EAGAIN) {
        ++m_nDropped; // the readers are behind; the next tick brings a newer frame anyway
    } else {
        Lose(errno);
    }
}

// Keeps m_label and m_path, which the status text still needs. The error comes in by value because
// closing the device may change errno.
void CLoopbackOutput::Lose(int nError) {
    m_pDevice.reset();
    m_bRetrying = true;
    m_nRetryAtMs = m_clock.NowMs() + m_settings.nRetryMs;
    m_status.Set({EOutputState::LOST, "Camera output lost: " + m_label + " (" + m_path +
                                          "): " + std::strerror(nError) + "; trying again"});
}

} // namespace mirava
