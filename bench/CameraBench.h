#pragma once

// What the camera benchmarks share: a composed frame to hand out, the private PipeWire session,
// and a camera reader of our own, a PipeWire input stream linked to the camera node, asking for
// one format, noting when each frame arrives and how old it is then (the frame's header carries
// the tick's time on the same monotonic clock).

#include "PipeWireSession.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <vector>

#include <opencv2/core.hpp>

// A composed frame of noise, as costly to code as a camera's picture.
inline cv::Mat ComposedFrame() {
    cv::Mat frame(360, 480, CV_8UC3);
    cv::randu(frame, 0, 256);
    return frame;
}

// The private PipeWire session, started once for the whole program.
inline CPipeWireSession& Session() {
    static CPipeWireSession session;
    return session;
}

inline std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class CReader {
public:
    explicit CReader(spa_video_format eFormat, std::uint32_t nWidth = 640,
                     std::uint32_t nHeight = 480) {
        m_pLoop = pw_thread_loop_new("bench-reader", nullptr);
        pw_thread_loop_lock(m_pLoop);
        pw_thread_loop_start(m_pLoop);
        m_pStream = pw_stream_new_simple(
            pw_thread_loop_get_loop(m_pLoop), "bench-reader",
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                              PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_TARGET_OBJECT, "mirava_camera",
                              nullptr),
            &EVENTS, this);
        std::uint8_t buffer[1024];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        spa_video_info_raw info{};
        info.format = eFormat;
        info.size = SPA_RECTANGLE(nWidth, nHeight);
        info.framerate = SPA_FRACTION(20, 1);
        const spa_pod* params[] = {
            spa_format_video_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        pw_stream_connect(
            m_pStream, PW_DIRECTION_INPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
            params, 1);
        pw_thread_loop_unlock(m_pLoop);
    }
    ~CReader() {
        pw_thread_loop_stop(m_pLoop);
        pw_stream_destroy(m_pStream);
        pw_thread_loop_destroy(m_pLoop);
    }
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    // Arrival times and ages of the frames so far, in nanoseconds.
    void Take(std::vector<std::int64_t>& arrivals, std::vector<std::int64_t>& ages) {
        std::lock_guard lock(m_mutex);
        arrivals = m_arrivals;
        ages = m_ages;
    }
    std::size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_arrivals.size();
    }

private:
    static void OnProcess(void* pData) {
        auto* pReader = static_cast<CReader*>(pData);
        pw_buffer* pBuffer = pw_stream_dequeue_buffer(pReader->m_pStream);
        if (!pBuffer)
            return;
        const std::int64_t nNow = NowNs();
        const auto* pHeader = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(pBuffer->buffer, SPA_META_Header, sizeof(spa_meta_header)));
        {
            std::lock_guard lock(pReader->m_mutex);
            pReader->m_arrivals.push_back(nNow);
            if (pHeader)
                pReader->m_ages.push_back(nNow - pHeader->pts);
        }
        pw_stream_queue_buffer(pReader->m_pStream, pBuffer);
    }
    static void OnParamChanged(void* pData, std::uint32_t nId, const spa_pod* pParam) {
        if (nId != SPA_PARAM_Format || !pParam)
            return;
        auto* pReader = static_cast<CReader*>(pData);
        std::uint8_t buffer[256];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        const spa_pod* params[] = {static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                       SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))))};
        pw_stream_update_params(pReader->m_pStream, params, 1);
    }

    static constexpr pw_stream_events EVENTS = {
        .version = PW_VERSION_STREAM_EVENTS,
        .destroy = nullptr,
        .state_changed = nullptr,
        .control_info = nullptr,
        .io_changed = nullptr,
        .param_changed = &CReader::OnParamChanged,
        .add_buffer = nullptr,
        .remove_buffer = nullptr,
        .process = &CReader::OnProcess,
        .drained = nullptr,
        .command = nullptr,
        .trigger_done = nullptr,
    };

    pw_thread_loop* m_pLoop = nullptr;
    pw_stream* m_pStream = nullptr;
    std::mutex m_mutex;
    std::vector<std::int64_t> m_arrivals; // guarded by m_mutex
    std::vector<std::int64_t> m_ages;     // guarded by m_mutex
};
