/*
 * Runs one V4L2 camera with memory-mapped buffers that circulate between the driver and this
 * object. BuildGraph picks a mode, sets the format and interval, maps and queues the buffers and
 * starts the stream; ReleaseGraph undoes it all and also cleans up after a failed start.
 * Uncompressed frames are dequeued and converted inside GrabFrame, whereas compressed ones are
 * handled by a decoding thread that passes them on through m_newest. Both paths share
 * DequeueNewest and ConvertNewest, and a device failure in either ends in MarkLost, which stops
 * further grabbing from the device until the next BuildGraph.
 */
#include "capture/WebcamCapture.h"

#include "capture/V4l2DeviceProbe.h"
#include "frame/WorkFrame.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>

namespace mirava {

namespace {

// The type and memory kind must match those given to VIDIOC_REQBUFS in every query, queue and
// dequeue call; the remaining fields start at zero.
v4l2_buffer MappedBuffer() {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    return buffer;
}

// Another program streams from the camera (EBUSY), or the bus has no bandwidth left for one more
// stream (ENOSPC, as UVC reports it): the camera is occupied rather than unusable.
bool IsOccupied(int nError) {
    return nError == EBUSY || nError == ENOSPC;
}

} // namespace

CWebcamCapture::CWebcamCapture()
    : CWebcamCapture(std::make_unique<CV4l2DeviceProbe>(), std::make_unique<CV4l2Device>()) {
}

CWebcamCapture::CWebcamCapture(std::unique_ptr<IVideoDeviceProbe> pProbe,
                               std::unique_ptr<IV4l2Device> pDevice)
    : m_pProbe(std::move(pProbe)), m_pDevice(std::move(pDevice)) {
}

CWebcamCapture::~CWebcamCapture() {
    ReleaseGraph();
}

// A busy camera also returns true, although everything has been released by then, so true alone
// does not mean that frames will come. False means the device is missing, excluded or unusable.
bool CWebcamCapture::BuildGraph(int nDevice, int nWidth, int nHeight) {
    ReleaseGraph();
    const CVideoDeviceEnumeration devices(*m_pProbe);
    const SVideoDevice* pDevice = devices.GetDevice(nDevice);
    v4l2_capability cap;
    SCameraMode mode;
    if (!pDevice || devices.IsExcludedDevice(nDevice) || !m_pDevice->Open(pDevice->szPath) ||
        !QueryVideoCapture(*m_pDevice, cap) || !ChooseMode(nWidth, nHeight, mode)) {
        ReleaseGraph();
        return false;
    }
    m_szName = pDevice->szName;
    EStart start = SetFormat(mode);
    if (start == EStart::STREAMING) {
        SetInterval(mode.interval);
        start = StartStream();
    }
    if (start != EStart::STREAMING) {
        ReleaseGraph();
        return start == EStart::BUSY;
    }
    // Must be set before the decoding thread starts, since DecodeFrames ends as soon as it reads
    // false.
    m_bStreaming = true;
    if (IsCompressedPixelFormat(m_layout.nPixelFormat)) {
        // From here on only this thread dequeues buffers; GrabFrame sees that the decoder runs and
        // leaves the device alone.
        m_decoder = CWorkerThread("mirava-decode",
                                  [this](const std::stop_token& stop) { DecodeFrames(stop); });
        // Gives the first frame time to arrive. The outcome is not checked, so a camera slow to
        // start still counts as built.
        m_newest.Wait(std::chrono::milliseconds(START_TIMEOUT_MS));
    } else {
        WaitReadable(START_TIMEOUT_MS);
    }
    return true;
}

// Prefers a mode the camera lists. When none can be chosen, the requested size is used with the
// first convertible format the camera offers, in our order of preference rather than the camera's.
// The interval {0, 0} then makes SetInterval keep the camera's own rate.
bool CWebcamCapture::ChooseMode(int nWidth, int nHeight, SCameraMode& mode) const {
    const std::vector<SCameraMode> modes = ListCameraModes(*m_pDevice);
    if (const int nChosen = ChooseCameraMode(modes); nChosen >= 0) {
        mode = modes[static_cast<std::size_t>(nChosen)];
        return true;
    }
    const std::vector<std::uint32_t> offered = ListPixelFormats(*m_pDevice);
    for (std::uint32_t nFormat : ConvertiblePixelFormats()) {
        if (std::find(offered.begin(), offered.end(), nFormat) != offered.end()) {
            mode = {nFormat, nWidth, nHeight, {0, 0}};
            return true;
        }
    }
    return false;
}

CWebcamCapture::EStart CWebcamCapture::SetFormat(const SCameraMode& mode) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<__u32>(std::max(mode.nWidth, 1));
    format.fmt.pix.height = static_cast<__u32>(std::max(mode.nHeight, 1));
    format.fmt.pix.pixelformat = mode.nPixelFormat;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (!m_pDevice->Control(VIDIOC_S_FMT, &format))
        return IsOccupied(errno) ? EStart::BUSY : EStart::FAILED;
    // The driver answers with the size it settled on, which may differ from the one asked for.
    const v4l2_pix_format& pix = format.fmt.pix;
    // The driver may also substitute another pixel format, so the answer is checked rather than
    // the request.
    if (!IsConvertiblePixelFormat(pix.pixelformat))
        return EStart::FAILED;
    m_mode = {pix.pixelformat, static_cast<int>(pix.width), static_cast<int>(pix.height), {0, 0}};
    m_layout = {pix.pixelformat, m_mode.nWidth, m_mode.nHeight, pix.bytesperline,
                IsCompressedPixelFormat(pix.pixelformat)
                    ? DecodeScaleDown({m_mode.nWidth, m_mode.nHeight})
                    : 1};
    return EStart::STREAMING;
}

void CWebcamCapture::SetInterval(const v4l2_fract& interval) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = interval;
    const bool bSet =
        interval.numerator && interval.denominator && m_pDevice->Control(VIDIOC_S_PARM, &parm);
    if (!bSet) { // the camera's own rate, when it tells it
        parm = {};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (!m_pDevice->Control(VIDIOC_G_PARM, &parm))
            return;
    }
    // VIDIOC_S_PARM writes back the interval the driver really uses, so this holds the actual rate
    // and not the one asked for.
    m_mode.interval = parm.parm.capture.timeperframe;
}

// Every buffer is mapped and queued before streaming starts, so the driver has somewhere to put
// the first frames. On failure the buffers mapped so far stay in m_buffers for ReleaseGraph to
// unmap.
CWebcamCapture::EStart CWebcamCapture::StartStream() {
    v4l2_requestbuffers request{};
    request.count = BUFFER_COUNT;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (!m_pDevice->Control(VIDIOC_REQBUFS, &request))
        return IsOccupied(errno) ? EStart::BUSY : EStart::FAILED;
    if (request.count == 0)
        return EStart::FAILED;
    // The driver may grant a different number of buffers than BUFFER_COUNT, and writes the real
    // one into `request.count`.
    for (unsigned i = 0; i < request.count; ++i) {
        v4l2_buffer buffer = MappedBuffer();
        buffer.index = i;
        if (!m_pDevice->Control(VIDIOC_QUERYBUF, &buffer))
            return EStart::FAILED;
        void* pStart = m_pDevice->Map(buffer.length, buffer.m.offset);
        if (!pStart)
            return EStart::FAILED;
        // Recorded before it is queued, so that a failed Requeue does not leak the mapping.
        m_buffers.push_back({pStart, buffer.length});
        if (!Requeue(i))
            return EStart::FAILED;
    }
    int nType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!m_pDevice->Control(VIDIOC_STREAMON, &nType))
        return IsOccupied(errno) ? EStart::BUSY : EStart::FAILED;
    return EStart::STREAMING;
}

const cv::Mat* CWebcamCapture::GrabFrame() {
    if (m_decoder.IsRunning())
        return m_newest.Take(m_frame) ? &m_frame : nullptr;
    if (!m_bStreaming)
        return nullptr;
    int nIndex = DequeueNewest();
    // A camera that let a whole wait pass without a frame is not waited for again until it
    // delivers one, so a camera that went quiet does not slow every tick down.
    if (nIndex < 0 && m_bStreaming && !m_bQuiet) {
        if (WaitReadable(GRAB_TIMEOUT_MS))
            nIndex = DequeueNewest();
        else
            m_bQuiet = true;
    }
    if (nIndex < 0)
        return nullptr;
    // A delivered frame, even one that fails to convert, earns the camera a full wait again.
    m_bQuiet = false;
    return ConvertNewest(nIndex, m_frame) ? &m_frame : nullptr;
}

bool CWebcamCapture::ConvertNewest(int nIndex, cv::Mat& frame) {
    const SMappedBuffer& mapped = m_buffers[static_cast<std::size_t>(nIndex)];
    // The byte count comes from the driver, so it is capped at the mapped length to keep the
    // conversion from reading past the buffer.
    const bool bConverted = ConvertToBgr(m_layout, static_cast<const std::uint8_t*>(mapped.pStart),
                                         std::min(m_nNewestBytes, mapped.nLength), frame);
    // Only after the conversion, because the driver may overwrite a buffer once it is queued; and
    // also when the conversion failed, or the driver would run out of buffers.
    Requeue(static_cast<unsigned>(nIndex));
    if (!bConverted)
        ++m_nCorruptFrames;
    return bConverted;
}

// Waits in slices of DECODE_WAIT_MS so that a stop request is noticed even when the camera sends
// nothing.
void CWebcamCapture::DecodeFrames(const std::stop_token& stop) {
    while (!stop.stop_requested() && m_bStreaming) {
        if (!WaitReadable(DECODE_WAIT_MS))
            continue; // nothing yet, or the camera failed and the loop ends
        const int nIndex = DequeueNewest();
        if (nIndex >= 0 && ConvertNewest(nIndex, m_decoded))
            m_newest.Publish(m_decoded);
    }
    m_newest.End();
}

// Drains the filled buffers and keeps the last good one, returning its index, or -1 if there was
// none. If buffers 2, 0 and 3 are ready, 2 is requeued when 0 arrives, 0 when 3 arrives, and 3 is
// returned. The caller owns that buffer and must requeue it, as ConvertNewest does.
int CWebcamCapture::DequeueNewest() {
    int nNewest = -1;
    // Each buffer can be filled at most once while we drain, bar the few refilled meanwhile.
    for (unsigned nTries = 0; m_bStreaming && nTries < 2 * m_buffers.size(); ++nTries) {
        v4l2_buffer buffer = MappedBuffer();
        if (!m_pDevice->Control(VIDIOC_DQBUF, &buffer)) {
            // The node is non-blocking, so EAGAIN merely means that no further buffer is filled.
            if (errno != EAGAIN)
                MarkLost(); // unplugged or stopped
            break;
        }
        if (buffer.index >= m_buffers.size())
            continue;
        // The driver marks its data as damaged; the buffer goes straight back and an earlier good
        // frame stays the newest.
        if (buffer.flags & V4L2_BUF_FLAG_ERROR) {
            Requeue(buffer.index);
            continue;
        }
        if (nNewest >= 0)
            Requeue(static_cast<unsigned>(nNewest));
        nNewest = static_cast<int>(buffer.index);
        // Drivers that leave the count out fill the whole buffer.
        m_nNewestBytes = buffer.bytesused ? buffer.bytesused : m_buffers[buffer.index].nLength;
    }
    return nNewest;
}

bool CWebcamCapture::Requeue(unsigned nIndex) {
    v4l2_buffer buffer = MappedBuffer();
    buffer.index = nIndex;
    if (m_pDevice->Control(VIDIOC_QBUF, &buffer))
        return true;
    MarkLost();
    return false;
}

// False covers both a timeout and a failure; only the failure marks the camera lost.
bool CWebcamCapture::WaitReadable(int nTimeoutMs) {
    switch (m_pDevice->WaitReadable(nTimeoutMs)) {
    case IV4l2Device::EWait::READY:
        return true;
    case IV4l2Device::EWait::FAILED:
        MarkLost();
        return false;
    default:
        return false;
    }
}

// Clearing m_bStreaming ends the loops in DequeueNewest and DecodeFrames. The buffers stay mapped
// until ReleaseGraph, so a frame already dequeued can still be converted.
void CWebcamCapture::MarkLost() {
    m_bStreaming = false;
    m_bLost = true;
}

std::string CWebcamCapture::DescribeMode() const {
    // The qualifier is needed because this member hides the free function of the same name.
    return m_mode.nWidth > 0 ? mirava::DescribeMode(m_mode) : std::string();
}

// The decoding thread uses the device and the mapped buffers, so it is stopped before either goes.
// Streaming is then turned off before the buffers are unmapped, and the device is closed last.
void CWebcamCapture::ReleaseGraph() {
    m_decoder.Stop();
    // Counted rather than logged one by one: a cheap camera may send many.
    if (const long nCorrupt = m_nCorruptFrames.exchange(0); nCorrupt > 0)
        LogLine("Camera " + m_szName + ": " + std::to_string(nCorrupt) +
                " frames that could not be decoded were dropped.\n");
    if (m_pDevice->IsOpen() && !m_buffers.empty()) {
        int nType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_pDevice->Control(VIDIOC_STREAMOFF, &nType);
    }
    for (const SMappedBuffer& mapped : m_buffers)
        m_pDevice->Unmap(mapped.pStart, mapped.nLength);
    m_buffers.clear();
    m_pDevice->Close();
    m_bStreaming = false;
    m_bQuiet = false;
    m_bLost = false;
    m_szName.clear();
    m_mode = {};
    m_layout = {};
    m_nNewestBytes = 0;
    m_frame.release();
    m_newest.Reset();
    m_decoded.release();
}

} // namespace mirava
