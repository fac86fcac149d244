/*
 * Publishes a camera node in PipeWire and feeds it from two threads. The frame thread asks for the
 * streaming format, copies a converted frame into m_made and swaps it into the node; the loop's
 * thread is then woken, triggers a stream cycle and copies the newest frame into a PipeWire
 * buffer. Back the other way goes one atomic integer, the format to convert to. Connecting, losing
 * and reconnecting all run through a single timer on the loop, so the PipeWire objects are
 * replaced by one thread only.
 */
#include "pipeline/PipeWireOutput.h"

#include "frame/NewestValue.h"
#include "pipeline/StatusText.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace mirava {

namespace {

// CAMERA_FORMATS as PipeWire names them, in the same order.
constexpr spa_video_format SPA_FORMATS[] = {SPA_VIDEO_FORMAT_YUY2, SPA_VIDEO_FORMAT_I420,
                                            SPA_VIDEO_FORMAT_NV12, SPA_VIDEO_FORMAT_RGBA,
                                            SPA_VIDEO_FORMAT_BGRA};
// Checks the lengths only. FromSpa() pairs the two tables by index, so a change of order in one
// must be made in the other.
static_assert(std::size(SPA_FORMATS) == std::size(CAMERA_FORMATS));

// Shares an atomic integer with the EFrameFormat values, so no enumerator may have this value.
constexpr int NO_FORMAT = -1;
constexpr int POD_BYTES = 1024;
// Readers hold a few buffers each; more only add latency.
constexpr int BUFFERS_DEFAULT = 4;
constexpr int BUFFERS_MIN = 2;
constexpr int BUFFERS_MAX = 16;

// Gives nothing for a format outside the offered table, which Negotiate() treats as no agreement.
std::optional<EFrameFormat> FromSpa(std::uint32_t nFormat) {
    for (std::size_t i = 0; i < std::size(SPA_FORMATS); ++i) {
        if (SPA_FORMATS[i] == nFormat)
            return CAMERA_FORMATS[i];
    }
    return std::nullopt;
}

// Bytes of a frame of the size in the largest format offered.
std::size_t FrameCapacity(cv::Size size) {
    // At 640x480 the four-byte formats decide with 1228800 bytes, against 614400 for YUY2 and
    // 460800 for I420 and NV12.
    std::size_t nBytes = 0;
    for (const EFrameFormat eFormat : CAMERA_FORMATS)
        nBytes = std::max(nBytes, FrameBytes(eFormat, size));
    return nBytes;
}

// Room for a frame of the size in any format, left untouched until written.
CPipeWireOutput::SNodeFrame MakeFrame(cv::Size size) {
    CPipeWireOutput::SNodeFrame frame;
    frame.pBytes = std::make_unique_for_overwrite<std::uint8_t[]>(FrameCapacity(size));
    return frame;
}

// Splits milliseconds into whole seconds and the rest in nanoseconds: 1500 becomes 1 s and
// 500000000 ns.
timespec AfterMs(std::int64_t nMs) {
    // A zero time would disarm the timer: "at once" is one nanosecond.
    return nMs > 0 ? timespec{nMs / 1000, (nMs % 1000) * 1000000} : timespec{0, 1};
}

// PipeWire's method macro casts the C way.
void AddCoreListener(pw_core* pCore, spa_hook* pListener, const pw_core_events* pEvents,
                     void* pData) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    pw_core_add_listener(pCore, pListener, pEvents, pData);
#pragma GCC diagnostic pop
}

void InitPipeWire() {
    // One initialisation per process, however many outputs are opened and from whichever threads.
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

// Everything that touches PipeWire. Runs on PipeWire's thread loop, apart from the construction
// and destruction (while the loop is not running) and the calls marked for the frame thread.
class CPipeWireOutput::CNode {
public:
    explicit CNode(const SPipeWireSettings& settings)
        : m_settings(settings), m_frames(MakeFrame(settings.size)),
          m_sending(MakeFrame(settings.size)) {}
    ~CNode();
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    // Frame thread, once: makes the loop and starts its thread, which connects at once.
    bool Start();

    // Frame thread: the format to convert to, NO_FORMAT while no one streams.
    int GetStreamingFormat() const { return m_nStreamingFormat.load(std::memory_order_acquire); }
    // Frame thread: hands `frame` over (getting an older one back to fill) and wakes the loop.
    void Send(SNodeFrame& frame) {
        // Published before the signal, so the woken loop finds the frame. The loop and its event
        // must exist, which holds once a streaming format has been seen, as only a started node
        // sets one.
        m_frames.Publish(frame);
        pw_loop_signal_event(m_pLoop, m_pFrameEvent);
    }

    SOutputStatus GetStatus() const { return m_status.Get(); }
    long GetSentFrames() const { return m_nSent.load(); }

private:
    static void OnRetryTimer(void* pData, std::uint64_t nExpirations);
    static void OnFrameEvent(void* pData, std::uint64_t nCount);
    static void OnCoreError(void* pData, std::uint32_t nId, int nSeq, int nResult,
                            const char* szMessage);
    static void OnStateChanged(void* pData, pw_stream_state eOld, pw_stream_state eState,
                               const char* szError);
    static void OnParamChanged(void* pData, std::uint32_t nId, const spa_pod* pParam);
    static void OnProcess(void* pData);

    void Connect();
    bool ConnectStream();
    void Disconnect();
    void RetryAfter(std::int64_t nMs);
    // The node failed or PipeWire went away: said in the status, torn down and tried again.
    void Lose(const std::string& szReason);
    void Negotiate(const spa_pod* pFormat);
    // Tells the frame thread what to convert to: the negotiated format while a reader streams.
    void PublishStreamingFormat();
    void SendNewestFrame();

    // PipeWire keeps a pointer to the event table rather than a copy, so both tables are static
    // and outlast every listener.
    static constexpr pw_core_events CORE_EVENTS = {
        .version = PW_VERSION_CORE_EVENTS,
        .info = nullptr,
        .done = nullptr,
        .ping = nullptr,
        .error = &CNode::OnCoreError,
        .remove_id = nullptr,
        .bound_id = nullptr,
        .add_mem = nullptr,
        .remove_mem = nullptr,
    };
    static constexpr pw_stream_events STREAM_EVENTS = {
        .version = PW_VERSION_STREAM_EVENTS,
        .destroy = nullptr,
        .state_changed = &CNode::OnStateChanged,
        .control_info = nullptr,
        .io_changed = nullptr,
        .param_changed = &CNode::OnParamChanged,
        .add_buffer = nullptr,
        .remove_buffer = nullptr,
        .process = &CNode::OnProcess,
        .drained = nullptr,
        .command = nullptr,
        .trigger_done = nullptr,
    };

    // A reference to the output's own settings: the names ClaimName() picks after this node is
    // constructed are therefore seen when it connects.
    const SPipeWireSettings& m_settings;
    pw_thread_loop* m_pThreadLoop = nullptr;
    // Belongs to m_pThreadLoop and goes with it; it is not destroyed separately.
    pw_loop* m_pLoop = nullptr;
    spa_source* m_pRetryTimer = nullptr;
    spa_source* m_pFrameEvent = nullptr;
    pw_context* m_pContext = nullptr;
    pw_core* m_pCore = nullptr;
    pw_stream* m_pStream = nullptr;
    spa_hook m_coreListener{};
    spa_hook m_streamListener{};
    std::optional<EFrameFormat> m_negotiated; // with the readers, while a format is fixed
    bool m_bStreaming = false;                // a reader takes frames
    bool m_bLost = false;                     // since the last loss, not live again yet

    CNewestValue<SNodeFrame> m_frames;
    SNodeFrame m_sending; // the loop's
    // What the frame thread may know of m_bStreaming and m_negotiated, which are plain fields of
    // the loop's thread.
    std::atomic<int> m_nStreamingFormat{NO_FORMAT};
    std::atomic<long> m_nSent{0};
    CStatusText m_status;
};

// Takes things down in reverse: stream and core before their context, the timer and event before
// the loop they hang on. The null checks cover a Start() that got only part of the way.
CPipeWireOutput::CNode::~CNode() {
    if (!m_pThreadLoop)
        return;
    // With the loop's thread ended, this thread is the only one left to touch the objects.
    pw_thread_loop_stop(m_pThreadLoop);
    Disconnect();
    if (m_pContext)
        pw_context_destroy(m_pContext);
    if (m_pRetryTimer)
        pw_loop_destroy_source(m_pLoop, m_pRetryTimer);
    if (m_pFrameEvent)
        pw_loop_destroy_source(m_pLoop, m_pFrameEvent);
    pw_thread_loop_destroy(m_pThreadLoop);
}

bool CPipeWireOutput::CNode::Start() {
    if (m_pThreadLoop)
        return true;
    InitPipeWire();
    m_pThreadLoop = pw_thread_loop_new("mirava-camera", nullptr);
    if (!m_pThreadLoop) {
        m_status.Set({EOutputState::MISSING, std::string("no PipeWire: ") + std::strerror(errno)});
        return false;
    }
    m_pLoop = pw_thread_loop_get_loop(m_pThreadLoop);
    // Both sources are added before the thread starts, so no lock is needed here.
    m_pRetryTimer = pw_loop_add_timer(m_pLoop, &CNode::OnRetryTimer, this);
    m_pFrameEvent = pw_loop_add_event(m_pLoop, &CNode::OnFrameEvent, this);
    if (m_pRetryTimer && m_pFrameEvent) {
        // Only arms the timer. The first connection is then made by OnRetryTimer() on the loop's
        // thread, the same way as every later one.
        RetryAfter(0);
        if (pw_thread_loop_start(m_pThreadLoop) >= 0)
            return true;
    }
    m_status.Set({EOutputState::MISSING, "no PipeWire: its thread cannot start"});
    return false;
}

void CPipeWireOutput::CNode::RetryAfter(std::int64_t nMs) {
    timespec value = AfterMs(nMs);
    // No interval and a relative time: the timer fires once, and a new call replaces a time still
    // pending.
    pw_loop_update_timer(m_pLoop, m_pRetryTimer, &value, nullptr, false);
}

void CPipeWireOutput::CNode::OnRetryTimer(void* pData, std::uint64_t) {
    auto* pNode = static_cast<CNode*>(pData);
    // Clears what a lost connection left behind; on the first run there is nothing to clear. Here
    // no stream or core callback is on the stack, so both can be destroyed.
    pNode->Disconnect();
    pNode->Connect();
}

// Expects m_pCore and m_pStream to be null, as Disconnect() leaves them. The context is made once
// and kept across attempts; only the core and the stream are new each time.
void CPipeWireOutput::CNode::Connect() {
    if (!m_pContext)
        m_pContext = pw_context_new(m_pLoop, nullptr, 0);
    if (m_pContext)
        m_pCore = pw_context_connect(m_pContext, nullptr, 0);
    if (!m_pCore) {
        // Said once: while PipeWire stays away the status does not change.
        if (!m_bLost)
            m_status.Set({EOutputState::MISSING, "no PipeWire"});
        // This path never reaches Lose(), so it has to arm the next attempt itself.
        RetryAfter(m_settings.retryDelay.count());
        return;
    }
    AddCoreListener(m_pCore, &m_coreListener, &CORE_EVENTS, this);
    if (!ConnectStream())
        Lose(std::string("the camera node was refused: ") + std::strerror(errno));
}

bool CPipeWireOutput::CNode::ConnectStream() {
    pw_properties* pProperties =
        pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_ROLE, "Camera",
                          PW_KEY_NODE_NAME, m_settings.szNodeName.c_str(), PW_KEY_NODE_DESCRIPTION,
                          m_settings.szDescription.c_str(), nullptr);
    // The stream takes over the properties, also when it cannot be made, so they are not freed
    // here.
    m_pStream = pw_stream_new(m_pCore, m_settings.szDescription.c_str(), pProperties);
    if (!m_pStream)
        return false;
    // Attached before connecting, so that no state change or format is missed.
    pw_stream_add_listener(m_pStream, &m_streamListener, &STREAM_EVENTS, this);

    // One fixed entry per format: readers drop entries that offer a choice.
    std::uint8_t buffer[POD_BYTES * std::size(SPA_FORMATS)];
    spa_pod_builder builder{};
    // All entries are built one after another in this buffer and `params` points into it, so it
    // must stay in place until pw_stream_connect() has returned.
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    const spa_pod* params[std::size(SPA_FORMATS)];
    for (std::size_t i = 0; i < std::size(SPA_FORMATS); ++i) {
        spa_video_info_raw info{};
        info.format = SPA_FORMATS[i];
        info.size = SPA_RECTANGLE(static_cast<std::uint32_t>(m_settings.size.width),
                                  static_cast<std::uint32_t>(m_settings.size.height));
        info.framerate = SPA_FRACTION(static_cast<std::uint32_t>(m_settings.nFramesPerSecond), 1);
        params[i] = spa_format_video_raw_build(&builder, SPA_PARAM_EnumFormat, &info);
    }
    // As a driver the stream starts its own cycles, which OnFrameEvent() does for each wake-up.
    // Mapped buffers give SendNewestFrame() a pointer it can copy to.
    const int nResult = pw_stream_connect(
        m_pStream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params,
        std::size(params));
    // The call returns a negative error number instead of setting errno, and Connect() builds its
    // message from errno. A result of -13 is stored as 13.
    errno = -nResult;
    return nResult >= 0;
}

// Must follow every change of m_bStreaming or m_negotiated. Either one missing gives NO_FORMAT,
// and the frame thread then stops converting for this output.
void CPipeWireOutput::CNode::PublishStreamingFormat() {
    m_nStreamingFormat.store(m_bStreaming && m_negotiated ? static_cast<int>(*m_negotiated)
                                                          : NO_FORMAT,
                             std::memory_order_release);
}

void CPipeWireOutput::CNode::Disconnect() {
    m_bStreaming = false;
    m_negotiated.reset();
    // Withdrawn first, so the frame thread stops making frames for a stream about to go.
    PublishStreamingFormat();
    if (m_pStream) {
        // The listener goes before the stream: destroying a stream changes its state, and
        // OnStateChanged() would take that for a loss and call Lose() in the middle of the
        // teardown.
        spa_hook_remove(&m_streamListener);
        pw_stream_destroy(m_pStream);
        m_pStream = nullptr;
    }
    if (m_pCore) {
        spa_hook_remove(&m_coreListener);
        pw_core_disconnect(m_pCore);
        m_pCore = nullptr;
    }
}

// The first loss sets the status and has the timer fire at once. If that attempt is refused too,
// m_bLost is still set, so the first status text stays and the next try waits for retryDelay. Only
// a stream that reaches paused or streaming clears the flag.
void CPipeWireOutput::CNode::Lose(const std::string& szReason) {
    m_bStreaming = false;
    PublishStreamingFormat();
    // Torn down from the timer, not from inside the callback that told of the loss: at once
    // after a live node was lost, else after the usual pause, so a node refused again and again
    // is no busy loop.
    if (m_bLost) {
        RetryAfter(m_settings.retryDelay.count());
        return;
    }
    m_bLost = true;
    m_status.Set({EOutputState::LOST, "Camera output lost: " + m_settings.szDescription +
                                          " (PipeWire): " + szReason + "; trying again"});
    RetryAfter(0);
}

void CPipeWireOutput::CNode::OnCoreError(void* pData, std::uint32_t nId, int, int nResult,
                                         const char* szMessage) {
    // Errors about other objects leave the connection standing; the stream reports its own through
    // OnStateChanged().
    if (nId != PW_ID_CORE)
        return;
    // EPIPE means that the connection to the daemon broke, which deserves plainer words than the
    // library's message.
    static_cast<CNode*>(pData)->Lose(nResult == -EPIPE ? "PipeWire stopped" : szMessage);
}

void CPipeWireOutput::CNode::OnStateChanged(void* pData, pw_stream_state, pw_stream_state eState,
                                            const char* szError) {
    auto* pNode = static_cast<CNode*>(pData);
    switch (eState) {
    case PW_STREAM_STATE_STREAMING:
    case PW_STREAM_STATE_PAUSED:
        // Published: readers can list it. Frames are made only while one streams.
        pNode->m_bStreaming = eState == PW_STREAM_STATE_STREAMING;
        pNode->PublishStreamingFormat();
        // From here the next loss counts as a first one again, with its own status and an
        // immediate retry.
        pNode->m_bLost = false;
        pNode->m_status.Set({EOutputState::LIVE, pNode->m_settings.szDescription + " (PipeWire)"});
        break;
    case PW_STREAM_STATE_ERROR:
        pNode->Lose(szError ? szError : "stream error");
        break;
    case PW_STREAM_STATE_UNCONNECTED:
        pNode->Lose("PipeWire let the camera go");
        break;
    case PW_STREAM_STATE_CONNECTING:
        break;
    }
}

void CPipeWireOutput::CNode::OnParamChanged(void* pData, std::uint32_t nId, const spa_pod* pParam) {
    // Other parameters are ignored. A null format is passed on, as it tells that the old one no
    // longer holds.
    if (nId == SPA_PARAM_Format)
        static_cast<CNode*>(pData)->Negotiate(pParam);
}

// The readers fixed a format (or let it go): asks for buffers that hold one packed frame of it.
void CPipeWireOutput::CNode::Negotiate(const spa_pod* pFormat) {
    // Dropped before the new format is looked at, so each early return below leaves the node
    // without a format and no frames are made for it.
    m_negotiated.reset();
    PublishStreamingFormat();
    spa_video_info_raw info{};
    if (!pFormat || spa_format_video_raw_parse(pFormat, &info) < 0)
        return;
    const std::optional<EFrameFormat> format = FromSpa(info.format);
    // Frames are made in the configured size only and are not scaled here, so any other size
    // counts as no agreement.
    if (!format || static_cast<int>(info.size.width) != m_settings.size.width ||
        static_cast<int>(info.size.height) != m_settings.size.height)
        return;
    m_negotiated = format;
    PublishStreamingFormat();
    // For YUY2 at 640x480 the buffer size is 614400 bytes and the stride 1280.
    const int nFrameBytes = static_cast<int>(FrameBytes(*format, m_settings.size));
    const int nRowBytes = static_cast<int>(RowBytes(*format, m_settings.size));
    std::uint8_t buffer[POD_BYTES];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    // Asks for one memory block per buffer, so the planes of I420 and NV12 lie one behind the
    // other in it, and for memory the processor can write to. The header metadata makes room for
    // the time stamp and sequence number.
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(BUFFERS_DEFAULT, BUFFERS_MIN, BUFFERS_MAX),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(nFrameBytes), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(nRowBytes),
            SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)))),
        static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                       SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header)))),
    };
    pw_stream_update_params(m_pStream, params, std::size(params));
}

void CPipeWireOutput::CNode::OnFrameEvent(void* pData, std::uint64_t) {
    auto* pNode = static_cast<CNode*>(pData);
    // The signal may arrive after the reader has paused or the stream was torn down; then no cycle
    // is started.
    if (pNode->m_pStream && pNode->m_bStreaming)
        pw_stream_trigger_process(pNode->m_pStream);
}

void CPipeWireOutput::CNode::OnProcess(void* pData) {
    static_cast<CNode*>(pData)->SendNewestFrame();
}

// Runs inside a stream cycle. The frame is taken and checked before a buffer is dequeued, because
// a dequeued buffer has to be queued again on every path.
void CPipeWireOutput::CNode::SendNewestFrame() {
    // A frame made for a format the readers have let go of is dropped.
    if (!m_frames.Take(m_sending) || !m_negotiated || m_sending.eFormat != *m_negotiated)
        return;
    const SNodeFrame* pSlot = &m_sending;
    pw_buffer* pBuffer = pw_stream_dequeue_buffer(m_pStream);
    if (!pBuffer)
        return; // every buffer is with the readers: they get the next frame
    spa_buffer* pSpaBuffer = pBuffer->buffer;
    // The only block, as Negotiate() asked for one.
    spa_data& data = pSpaBuffer->datas[0];
    if (data.data && pSlot->nBytes <= data.maxsize) {
        std::memcpy(data.data, pSlot->pBytes.get(), pSlot->nBytes);
        data.chunk->offset = 0;
        data.chunk->size = static_cast<std::uint32_t>(pSlot->nBytes);
        data.chunk->stride = static_cast<std::int32_t>(RowBytes(pSlot->eFormat, m_settings.size));
        data.chunk->flags = SPA_CHUNK_FLAG_NONE;
    } else {
        // A buffer that is unmapped or too small still goes back, empty and marked corrupted, so
        // that readers skip it and the pool does not shrink.
        data.chunk->size = 0;
        data.chunk->flags = SPA_CHUNK_FLAG_CORRUPTED;
    }
    // The header is there only if the metadata was agreed on; without it the picture goes out with
    // no time stamp.
    if (auto* pHeader = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(pSpaBuffer, SPA_META_Header, sizeof(spa_meta_header)))) {
        *pHeader = spa_meta_header{};
        pHeader->pts = pSlot->nTimeNs;
        pHeader->seq = pSlot->nSequence;
    }
    pw_stream_queue_buffer(m_pStream, pBuffer);
    m_nSent.fetch_add(1, std::memory_order_relaxed);
}

// The frames here and in the node all have room for the largest format, so they can be swapped
// between the threads and refilled in any format without allocating.
CPipeWireOutput::CPipeWireOutput(SPipeWireSettings settings)
    : m_settings(std::move(settings)), m_pNode(std::make_unique<CNode>(m_settings)),
      m_nFrameCapacity(FrameCapacity(m_settings.size)), m_made(MakeFrame(m_settings.size)) {
}

// Defaulted here, where CNode is a complete type, as its unique_ptr needs for the deletion.
CPipeWireOutput::~CPipeWireOutput() = default;

bool CPipeWireOutput::Open() {
    // Must come before Start(): the loop's thread reads the names from m_settings without a lock.
    ClaimName();
    return m_pNode->Start();
}

// Holds a lock file per node name so that two running outputs do not share one. If the plain name
// is taken, the second gets "_2" on its node name and " 2" on its description. With all nine held,
// or when locking is unavailable, the configured names stay as they are.
void CPipeWireOutput::ClaimName() {
    constexpr int MOST_NODES = 9;
    const std::string name = m_settings.szNodeName;
    const std::string description = m_settings.szDescription;
    for (int nNode = 1; nNode <= MOST_NODES; ++nNode) {
        const std::string suffix = nNode == 1 ? "" : "_" + std::to_string(nNode);
        switch (
            m_nameClaim.Acquire(CInstanceLock::DefaultLockFile("mirava-node-" + name + suffix))) {
        case CInstanceLock::EResult::HELD_ELSEWHERE:
            continue;
        case CInstanceLock::EResult::ACQUIRED:
            m_settings.szNodeName = name + suffix;
            m_settings.szDescription =
                nNode == 1 ? description : description + " " + std::to_string(nNode);
            return;
        case CInstanceLock::EResult::UNAVAILABLE:
            return;
        }
    }
}

std::optional<SFrameNeed> CPipeWireOutput::NextNeed() {
    const std::optional<EFrameFormat> streaming = GetStreamingFormat();
    if (!streaming)
        return std::nullopt; // no reader: no work
    return SFrameNeed{m_settings.size, *streaming};
}

void CPipeWireOutput::Write(const SOutputFrame& frame) {
    // Guards the copy below: m_made has room for m_nFrameCapacity bytes, and the node assumes the
    // configured size when it works out the stride.
    if (frame.need.size != m_settings.size || frame.nBytes > m_nFrameCapacity)
        return;
    std::memcpy(m_made.pBytes.get(), frame.pBytes, frame.nBytes);
    m_made.nBytes = frame.nBytes;
    m_made.eFormat = frame.need.eFormat;
    m_made.nTimeNs = frame.nTimeNs;
    // fetch_add() returns the old count, so the first frame gets 1 and the counter equals the
    // number of frames handed over.
    m_made.nSequence = m_nSequence.fetch_add(1) + 1;
    // Afterwards m_made is an older frame with stale contents, which is why Write() sets every
    // field anew.
    m_pNode->Send(m_made);
}

SOutputStatus CPipeWireOutput::GetStatus() const {
    return m_pNode->GetStatus();
}

std::optional<EFrameFormat> CPipeWireOutput::GetStreamingFormat() const {
    const int nFormat = m_pNode->GetStreamingFormat();
    if (nFormat == NO_FORMAT)
        return std::nullopt;
    // The cast back is valid because PublishStreamingFormat() stores nothing but NO_FORMAT and
    // EFrameFormat values.
    return static_cast<EFrameFormat>(nFormat);
}

long CPipeWireOutput::GetConvertedFrames() const {
    // Includes frames that were handed to the node but dropped there, so it can run ahead of
    // GetSentFrames().
    return static_cast<long>(m_nSequence.load());
}

long CPipeWireOutput::GetSentFrames() const {
    return m_pNode->GetSentFrames();
}

} // namespace mirava
