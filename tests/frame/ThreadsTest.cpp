// The threads and the hand-off every room uses, run under ThreadSanitizer too.

#include "frame/Disposer.h"
#include "frame/NewestValue.h"
#include "frame/PeriodicTimer.h"
#include "frame/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

// What the system calls the calling thread.
std::string ThisThreadsName() {
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// A frame whose every byte tells its number, as one room hands it to another.
struct SFrame {
    std::vector<std::uint8_t> bytes;
    std::uint64_t nNumber = 0;
};

constexpr std::size_t FRAME_BYTES = 4096;

void Fill(SFrame& frame, std::uint64_t nNumber) {
    frame.bytes.resize(FRAME_BYTES);
    std::memset(frame.bytes.data(), static_cast<int>(nNumber % 251), FRAME_BYTES);
    frame.nNumber = nNumber;
}

bool IsWhole(const SFrame& frame) {
    for (const std::uint8_t byte : frame.bytes)
        if (byte != frame.nNumber % 251)
            return false;
    return !frame.bytes.empty();
}

} // namespace

TEST(WorkerThread, RunsUnderItsNameUntilAskedToStopAndTheWaitEndsAtOnce) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::string name;
    std::atomic<bool> bEnded{false};
    {
        CWorkerThread thread("mirava-a-long-name", [&](std::stop_token stop) {
            std::unique_lock lock(mutex);
            name = ThisThreadsName();
            // Nothing but the stop ends this wait.
            wake.wait(lock, stop, [] { return false; });
            bEnded = true;
        });
        EXPECT_TRUE(thread.IsRunning());
        thread.RequestStop();
        thread.Stop();
        EXPECT_TRUE(bEnded);
        EXPECT_FALSE(thread.IsRunning());
        thread.Stop(); // again: nothing to do
    }
    EXPECT_EQ(name, "mirava-a-long-n") << "the system keeps 15 characters";

    // The destructor stops a thread too, and moving one in stops the one it replaces.
    std::atomic<int> nEnded{0};
    const auto waitForStop = [&](std::stop_token stop) {
        std::unique_lock lock(mutex);
        wake.wait(lock, stop, [] { return false; });
        ++nEnded;
    };
    {
        CWorkerThread thread("first", waitForStop);
        thread = CWorkerThread("second", waitForStop);
        EXPECT_EQ(nEnded, 1);
    }
    EXPECT_EQ(nEnded, 2);
}

TEST(NewestValue, TheTakerGetsTheNewestValueOnceAndNeverAQueue) {
    CNewestValue<SFrame> box;
    SFrame made;
    SFrame taken;
    EXPECT_FALSE(box.Take(taken)) << "nothing published yet";
    EXPECT_FALSE(box.Wait(0ms));
    for (std::uint64_t n = 1; n <= 3; ++n) {
        Fill(made, n);
        box.Publish(made);
    }
    EXPECT_TRUE(box.Wait(0ms));
    ASSERT_TRUE(box.Take(taken));
    EXPECT_EQ(taken.nNumber, 3u) << "the values before it are dropped";
    EXPECT_TRUE(IsWhole(taken));
    EXPECT_FALSE(box.Take(taken)) << "a value is taken once";
    EXPECT_EQ(taken.nNumber, 3u) << "and stays the taker's";

    // Buffers go round: the maker gets back what the box held, nothing is made anew.
    const std::uint8_t* pTakenBuffer = taken.bytes.data();
    Fill(made, 4);
    box.Publish(made);
    ASSERT_TRUE(box.Take(taken));
    Fill(made, 5);
    box.Publish(made);
    EXPECT_EQ(made.bytes.data(), pTakenBuffer) << "the taker's old buffer came back to the maker";

    // An ended maker ends every wait; Reset starts again.
    SFrame last;
    ASSERT_TRUE(box.Take(last));
    box.End();
    EXPECT_FALSE(box.Wait(std::stop_token{}));
    box.Reset();
    EXPECT_FALSE(box.Wait(0ms));
}

// Two threads at full speed: every value taken is whole and newer than the one before, the last
// one always arrives, and a stop ends the taker's wait.
TEST(NewestValue, ValuesTakenWhileTheMakerRunsAreWholeAndInOrder) {
    CNewestValue<SFrame> box;
    constexpr std::uint64_t FRAMES = 20000;
    std::uint64_t nLast = 0;
    long nTaken = 0;
    bool bAllWhole = true;
    bool bInOrder = true;
    CWorkerThread taker("taker", [&](std::stop_token stop) {
        SFrame frame;
        while (box.Wait(stop)) {
            if (!box.Take(frame))
                continue;
            bAllWhole = bAllWhole && IsWhole(frame);
            bInOrder = bInOrder && frame.nNumber > nLast;
            nLast = frame.nNumber;
            ++nTaken;
        }
    });
    SFrame made;
    for (std::uint64_t n = 1; n <= FRAMES; ++n) {
        Fill(made, n);
        box.Publish(made);
    }
    while (box.Wait(0ms))
        std::this_thread::sleep_for(1ms); // the last value not taken yet
    taker.Stop();
    EXPECT_TRUE(bAllWhole);
    EXPECT_TRUE(bInOrder);
    EXPECT_EQ(nLast, FRAMES);
    EXPECT_GT(nTaken, 0);
}

TEST(PeriodicTimer, CallsRepeatedlyAndStopsForGood) {
    std::atomic<int> nCalls{0};
    CPeriodicTimer timer(5ms, [&] { ++nCalls; });
    while (nCalls < 3)
        std::this_thread::sleep_for(1ms);
    timer.Stop();
    const int nAfterStop = nCalls;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(nCalls, nAfterStop);
}

TEST(Disposer, DestroysOnItsOwnThreadAndWhatIsLeftWhenItGoes) {
    class CWitness {
    public:
        CWitness(std::atomic<int>& nDestroyed, std::string& where)
            : m_nDestroyed(nDestroyed), m_where(where) {}
        ~CWitness() {
            m_where = ThisThreadsName();
            ++m_nDestroyed;
        }
        CWitness(const CWitness&) = delete;
        CWitness& operator=(const CWitness&) = delete;

    private:
        std::atomic<int>& m_nDestroyed;
        std::string& m_where;
    };
    std::atomic<int> nDestroyed{0};
    std::string where;
    {
        CDisposer<CWitness> disposer;
        std::vector<std::unique_ptr<CWitness>> objects;
        objects.push_back(std::make_unique<CWitness>(nDestroyed, where));
        disposer.Dispose(objects);
        EXPECT_TRUE(objects.empty());
        while (nDestroyed < 1)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(where, "mirava-dispose");
        objects.push_back(std::make_unique<CWitness>(nDestroyed, where));
        disposer.Dispose(objects);
    }
    EXPECT_EQ(nDestroyed, 2);
}
