/*
 * Runs a body on a std::jthread that first sets its own name and niceness. Destruction and move
 * assignment go through Stop, so the thread held is joined before its handle goes.
 */
#include "frame/WorkerThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace mirava {

namespace {

constexpr std::size_t MAX_NAME = 15; // bytes the kernel keeps, besides the terminating zero

void NameThisThread(const std::string& name) {
    // pthread_setname_np refuses a longer name and sets nothing, so the name is cut first.
    pthread_setname_np(pthread_self(), name.substr(0, MAX_NAME).c_str());
}

// Niceness is each thread's own on Linux: `who` is the thread id.
void SetThisThreadsNiceness(int nNiceness) {
    if (nNiceness != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nNiceness);
}

} // namespace

CWorkerThread::CWorkerThread(std::string name, std::function<void(std::stop_token)> body,
                             int nNiceness)
    : m_thread([name = std::move(name), body = std::move(body), nNiceness](std::stop_token stop) {
          NameThisThread(name);
          SetThisThreadsNiceness(nNiceness);
          body(std::move(stop));
      }) {
}

CWorkerThread::~CWorkerThread() {
    Stop();
}

CWorkerThread& CWorkerThread::operator=(CWorkerThread&& other) noexcept {
    if (this != &other) {
        // Blocks until the old body returns; the thread taken over keeps running meanwhile.
        Stop();
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

void CWorkerThread::Stop() {
    // Not started, moved from or already stopped: join would throw here, so a repeated Stop ends
    // early.
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
}

} // namespace mirava
