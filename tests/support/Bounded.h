#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

// Runs `work` on a thread of its own and waits at most `bound` for it. A hang (a deadlock, a
// wait that never ends) stops the test program at once with a message that names it, instead of
// stalling the suite until CTest's time-out. The program cannot go on after a hang: the stuck
// thread still uses the caller's objects.
inline void FinishWithin(std::chrono::seconds bound, const char* szWhat,
                         std::function<void()> work) {
    auto pDone = std::make_shared<std::promise<void>>();
    std::future<void> done = pDone->get_future();
    std::thread thread([pDone, work = std::move(work)] {
        work();
        pDone->set_value();
    });
    if (done.wait_for(bound) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish within %lld s: a deadlock or a lost wake-up\n",
                     szWhat, static_cast<long long>(bound.count()));
        std::fflush(stderr);
        std::abort();
    }
    thread.join();
}
