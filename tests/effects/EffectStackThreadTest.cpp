/*
 * Runs the background detection runner and the effect stack on real threads, with fakes in place
 * of the detector and tracker. The runner tests hand in a frame, then poll for the result. Fake
 * detectors, driven from the test thread, let them hold a detection open or count what was
 * started. The stack tests make edits against a concurrent render loop and record which thread
 * destroys removed items. Steps that could block forever run inside FinishWithin with a time
 * limit.
 */
#include "Bounded.h"
#include "FakeFaces.h"
#include "FakeItems.h"
#include "RecordingNotifier.h"
#include "effects/DetectionRunner.h"
#include "effects/EffectStack.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

using namespace mirava;
using namespace mirava::test;
using namespace std::chrono_literals;

namespace {

// A detector that holds each detection until the test opens its gate.
class CGatedDetector final : public IFaceDetector {
public:
    void DetectFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) override {
        // The wait below releases this mutex, so Open, WaitStarted and Calls can get in while a
        // detection is held. The count and the byte are both set before the notification, so
        // WaitStarted cannot see one without the other.
        std::unique_lock lock(m_mutex);
        ++m_nCalls;
        m_seen = frame.at<cv::Vec3b>(0, 0)[0];
        m_changed.notify_all();
        // The gate is never closed again: once m_bOpen is true, a later detection passes straight
        // through. The predicate also covers an Open that came before the detection.
        m_changed.wait(lock, [this] { return m_bOpen; });
        faces = {cv::Rect(10, 20, 30, 40)};
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_changed.notify_all();
    }
    // Waits until a detection has started; returns the first byte of its frame.
    int WaitStarted() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_nCalls > 0; });
        return m_seen;
    }
    int Calls() {
        std::lock_guard lock(m_mutex);
        return m_nCalls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bOpen = false;
    int m_nCalls = 0;
    // No pixel byte can be -1, so this value cannot be mistaken for one taken from a frame.
    int m_seen = -1;
};

} // namespace

TEST(BackgroundDetectionRunner, RunsOneDetectionAtATimeOnACopyWithoutBlockingTheCaller) {
    auto pDetector = std::make_unique<CGatedDetector>();
    // The runner takes ownership in the next statement, so the plain pointer must be fetched first
    // and is valid only as long as the runner lives.
    CGatedDetector* detector = pDetector.get();
    CBackgroundDetectionRunner detection(std::move(pDetector));
    cv::Mat frame(360, 480, CV_8UC3, cv::Scalar::all(7));
    detection.Request(frame);
    // Copying a cv::Mat shares its pixels, so a runner that kept only such a copy could show the
    // detector 99 instead of 7.
    frame.setTo(cv::Scalar::all(99)); // the caller's frame moves on
    EXPECT_EQ(detector->WaitStarted(), 7);
    std::vector<cv::Rect> faces;
    cv::Mat detected;
    // The gate is still shut, so no result can exist yet; Collect has to return false at once
    // instead of waiting for one.
    EXPECT_FALSE(detection.Collect(faces, detected));
    detection.Request(frame); // one in flight already: ignored
    detector->Open();
    while (!detection.Collect(faces, detected))
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(faces, (std::vector<cv::Rect>{{10, 20, 30, 40}}));
    // The frame handed back belongs to the faces: it still holds 7, although the caller's own
    // frame has been 99 since before the detection was released.
    EXPECT_EQ(detected.at<cv::Vec3b>(0, 0)[0], 7);
    EXPECT_EQ(detector->Calls(), 1);
    EXPECT_FALSE(detection.Collect(faces, detected)); // handed over once
}

TEST(BackgroundDetectionRunner, EndsWhileADetectionIsInProgress) {
    auto pDetector = std::make_unique<CGatedDetector>();
    CGatedDetector* detector = pDetector.get();
    // Declared outside the lambda because the thread must outlive the runner's scope and be joined
    // afterwards.
    std::thread opener;
    FinishWithin(10s, "ending during a detection", [&] {
        CBackgroundDetectionRunner detection(std::move(pDetector));
        detection.Request(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(1)));
        // Without this wait the destructor might run before the detector was entered, and the case
        // of a detection in progress would not be tested.
        detector->WaitStarted();
        // This thread is about to block in the runner's destructor, so another one has to open the
        // gate. The 20 ms delay gives the destructor time to begin waiting first.
        opener = std::thread([detector] {
            std::this_thread::sleep_for(20ms);
            detector->Open();
        });
    }); // the destructor waits for the detection to end
    // Destroying a std::thread that is still joinable ends the program.
    opener.join();
}

// Counts detections and searches; a search finds the face only while it is in view.
class CCountingDetector final : public IFaceDetector {
public:
    void DetectFaces(const cv::Mat&, std::vector<cv::Rect>& faces) override {
        ++nDetections;
        faces = {cv::Rect(10, 20, 30, 40)};
    }
    void SearchFaces(const cv::Mat&, std::vector<cv::Rect>& faces) override {
        ++nSearches;
        // The caller's vector may still hold an earlier result, so a search without a face has to
        // empty it.
        faces.clear();
        if (bFaceInView)
            faces = {cv::Rect(10, 20, 30, 40)};
    }

    // The runner's thread writes the counters while the test thread reads them and switches
    // bFaceInView, hence atomics in place of a mutex.
    std::atomic<int> nDetections{0};
    std::atomic<int> nSearches{0};
    std::atomic<bool> bFaceInView{false};
};

TEST(BackgroundDetectionRunner, SearchesOncePerIntervalAndDetectsWhenAsked) {
    auto pDetector = std::make_unique<CCountingDetector>();
    CCountingDetector* detector = pDetector.get();
    CBackgroundDetectionRunner detection(std::move(pDetector), 100ms);
    const cv::Mat frame(36, 48, CV_8UC3, cv::Scalar::all(5));
    std::vector<cv::Rect> faces;
    cv::Mat detected;
    int nCollected = 0;
    // A render pass every 5 ms searching for 350 ms: searches start at 0, 100, 200 and 300 ms.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 350ms) {
        detection.Search(frame);
        if (detection.Collect(faces, detected)) {
            ++nCollected;
            EXPECT_TRUE(faces.empty());
        }
        std::this_thread::sleep_for(5ms);
    }
    // The upper bound is the rule under test: 350 ms has room for four starts at 100 ms intervals.
    // The lower bound is only 1 because a busy machine may get through far fewer passes.
    EXPECT_GE(detector->nSearches, 1);
    EXPECT_LE(detector->nSearches, 4);
    EXPECT_EQ(detector->nDetections, 0);

    detector->bFaceInView = true;
    // Waits out a whole interval, so that the next Search is due whenever the last one started.
    std::this_thread::sleep_for(100ms);
    // Collect comes before Search in each round, so the loop ends without starting another search.
    // The search count read below is therefore stable.
    while (!detection.Collect(faces, detected)) {
        detection.Search(frame);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(faces, (std::vector<cv::Rect>{{10, 20, 30, 40}}));
    EXPECT_EQ(detector->nDetections, 0);

    // A requested detection (a tracked face's check) is a full one, whatever the interval.
    const int nSearches = detector->nSearches;
    // This comes soon after a search, possibly within the same 100 ms, and still has to start a
    // detection while leaving the search count alone.
    detection.Request(frame);
    while (!detection.Collect(faces, detected))
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(detector->nDetections, 1);
    EXPECT_EQ(detector->nSearches, nSearches);
}

// The UI thread edits, selects and drags while the worker renders; TSan watches both.
TEST(EffectStackThreads, UiOperationsAndRenderPassesRunTogether) {
    // Declared before the stack, which is given its address, so that it is destroyed after the
    // stack.
    CRecordingNotifier notifier;
    auto pDetection = std::make_unique<CScriptedDetectionRunner>();
    pDetection->result = {cv::Rect(100, 100, 100, 100)};
    CEffectStack stack(480, 360, std::move(pDetection), std::make_unique<CScriptedTracker>(),
                       {&notifier});
    // A lock-order fault between the two threads shows as a named failure, not a stuck suite.
    FinishWithin(60s, "UI operations racing render passes", [&] {
        std::atomic<bool> bStop{false};
        std::atomic<int> nPasses{0};
        std::thread worker([&] {
            cv::Mat frame(360, 480, CV_8UC3);
            while (!bStop) {
                // The frame belongs to the worker alone and is refilled so that each pass starts
                // from the same plain picture.
                frame.setTo(cv::Scalar::all(30));
                const cv::Mat& output = stack.RenderFrame(frame);
                EXPECT_EQ(output.size(), frame.size());
                ++nPasses;
            }
        });

        // The differing periods mix the cases: n = 15 inserts "item1" as a face at index 0, while
        // n = 16 inserts "item2" as an overlay with index -1. With only seven names, inserts keep
        // meeting names used before.
        for (int n = 0; n < 400; ++n) {
            const std::string name = "item" + std::to_string(n % 7);
            const int nKind = n % 5 == 0 ? KIND_FACE : KIND_OVERLAY;
            stack.Insert(std::make_unique<CBoxItem>(n % 400, n % 300, 60, 50, name, nKind),
                         n % 3 == 0 ? 0 : -1);
            stack.MouseMove(n % 480, n % 360);
            // The press is 10 pixels right of and below the position given to the new item, and
            // the next move shifts the pointer by (5, 2) with the button down.
            stack.ButtonDown(n % 400 + 10, n % 300 + 10);
            stack.MouseMove(n % 400 + 15, n % 300 + 12);
            // Runs between press and release, so an item can vanish in mid-drag. The name is never
            // the one just inserted: n = 4 inserts "item4" and removes "item0".
            if (n % 4 == 0)
                stack.RemoveByName("item" + std::to_string((n + 3) % 7));
            stack.ButtonUp(n % 400 + 15, n % 300 + 12);
            stack.SelectByName(name);
            // Takes effect for the mouse calls of the next round: it is on after n = 0, 1 and 2,
            // so the presses of rounds 1, 2 and 3 arrive in paint mode.
            stack.SetPaintMode(n % 10 < 3);
            stack.SetBrushWidth(1 + n % 20);
            // All three values stay within 0 to 255: n = 300 gives 44, 0 and 211.
            stack.SetBrushColor(n % 256, 0, 255 - n % 256);
            stack.SetEraser(n % 17 == 0);
            if (n % 50 == 49)
                stack.RemoveAll();
            if (n % 97 == 0)
                stack.ClearPaint();
            std::this_thread::yield();
        }
        // The edits can finish before the worker has rendered much, so it is kept running until it
        // has made at least 20 passes.
        while (nPasses < 20)
            std::this_thread::sleep_for(1ms);
        // The flag must be set before the join or the worker would never leave its loop. The join
        // must come before the lambda ends, because the worker uses its local variables.
        bStop = true;
        worker.join();
    });

    const int nSelected = stack.GetSelected();
    int nFaces = 0;
    for (int i = 0; i < stack.GetCount(); ++i) {
        EXPECT_EQ(stack.GetItem(i)->IsSelected(), i == nSelected);
        nFaces += stack.GetItem(i)->GetKind() == KIND_FACE;
    }
    EXPECT_EQ(stack.GetFaceItemCount(), nFaces);
}

TEST(EffectStackThreads, RemovedItemsAreDestroyedOffTheRenderingThread) {
    // Where each item ended, and when.
    struct SEnds {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::thread::id> threads;
    };
    class CWatchedItem final : public CBoxItem {
    public:
        CWatchedItem(SEnds& ends, const std::string& name)
            : CBoxItem(0, 0, 10, 10, name), m_ends(ends) {}
        // Runs on whichever thread destroys the item, so the id stored here is the evidence the
        // test checks.
        ~CWatchedItem() override {
            std::lock_guard lock(m_ends.mutex);
            m_ends.threads.push_back(std::this_thread::get_id());
            m_ends.changed.notify_all();
        }

    private:
        SEnds& m_ends;
    };
    // Must outlive the stack: the item that is still in it writes here when the stack is
    // destroyed.
    SEnds ends;
    {
        CEffectStack stack(480, 360, std::make_unique<CScriptedDetectionRunner>(),
                           std::make_unique<CScriptedTracker>());
        for (const char* szName : {"a", "b", "c"})
            stack.Insert(std::make_unique<CWatchedItem>(ends, szName), -1);
        stack.RemoveByName("a");
        stack.RemoveByName("b");
        cv::Mat frame(360, 480, CV_8UC3, cv::Scalar::all(30));
        // Removal and rendering both happen on this thread, so an item destroyed directly in
        // either call would record this thread's id and fail the check below.
        stack.RenderFrame(frame);
        EXPECT_EQ(stack.GetCount(), 1);
        FinishWithin(60s, "destroying the removed items", [&] {
            std::unique_lock lock(ends.mutex);
            // Two is the exact count to wait for, because "c" is still in the stack. The predicate
            // also covers items destroyed before the wait began.
            ends.changed.wait(lock, [&] { return ends.threads.size() == 2; });
        });
        for (const std::thread::id thread : ends.threads)
            EXPECT_NE(thread, std::this_thread::get_id());
    }
    // Read after the stack's scope has closed, so "c" must be gone by the time the destructor
    // returns. Which thread ended it is not checked.
    EXPECT_EQ(ends.threads.size(), 3u) << "the last one with the stack";
}
