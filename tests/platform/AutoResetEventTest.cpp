/*
 * An event is set before and during waits to show that one wait uses up all earlier sets.
 */
#include "platform/AutoResetEvent.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace mirava;
using namespace std::chrono_literals;

TEST(AutoResetEvent, SetsMergeIntoOneWakeAndTheWaitResetsIt) {
    CAutoResetEvent event;
    event.Set();
    event.Set();
    event.Set();
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_FALSE(event.WaitFor(20ms));
}

TEST(AutoResetEvent, WakesAWaiterOnAnotherThread) {
    CAutoResetEvent event;
    std::atomic<bool> bWoke{false};
    std::thread waiter([&] {
        event.Wait();
        bWoke = true;
    });
    // This may run before the waiter reaches Wait; the event stays set, so either order wakes it.
    event.Set();
    waiter.join();
    EXPECT_TRUE(bWoke);
    EXPECT_FALSE(event.WaitFor(0ms));
}
