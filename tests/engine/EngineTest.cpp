/*
 * Drives CEngine through its three ways of being timed: ticks run by the caller, ticks requested
 * by a front end, and ticks from the engine's own timer. With offline timing, the caller of
 * RunOfflineTick makes the frame, so the tests check clocks, pixels and counts directly after the
 * call. In the other two modes a worker makes the frames, so the tests poll with Within or bound a
 * blocking call with FinishWithin. Outputs are added before Start, while effects and sources may
 * also change afterwards. Recording fakes owned by the engine are read through references taken
 * before ownership moves.
 */
#include "engine/Engine.h"

#include "Bounded.h"
#include "FakeFaces.h"
#include "FakeItems.h"
#include "ImageFiles.h"
#include "PipelineFakes.h"
#include "RecordingNotifier.h"
#include "package/EffectFile.h"
#include "pipeline/LoopbackOutput.h"
#include "pipeline/YuyvStreamOutput.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

using namespace mirava;
using namespace mirava::test;
using namespace std::chrono_literals;

namespace {

// Waits until `done` holds or the bound passes; a hang shows as a failure.
bool Within(std::chrono::seconds bound, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        // The deadline is looked at only after `done` has failed, so a condition that comes true
        // during the last sleep still counts as met.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Records the effects' clock at every draw.
class CClockReader final : public CEffectItem {
public:
    bool Draw(cv::Mat&, bool) override {
        times.push_back(m_services.pClock->NowMs());
        return true;
    }
    std::vector<std::int64_t> times;
};

// A package of a 20x20 green overlay at a random place.
std::string WriteRandomOverlay(const std::filesystem::path& dir) {
    CEffectFile writer;
    EffectDescriptor& d = writer.Fields();
    d.type = 1;
    d.width = 20;
    d.height = 20;
    d.randomPosition = 1;
    writer.SetFrameDurations({100});
    std::vector<std::uint8_t> png;
    // OpenCV orders the channels blue, green, red, alpha, so this is opaque green. The picture is
    // 4x4 while the descriptor says 20x20: the package's size is independent of the picture's.
    cv::imencode(".png", cv::Mat(4, 4, CV_8UC4, cv::Scalar(0, 255, 0, 255)), png);
    writer.SetImage(png);
    const std::string path = (dir / "random.eft").string();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so need
    // a void function.
    EXPECT_TRUE(writer.Open(path, false));
    EXPECT_TRUE(writer.WriteData());
    EXPECT_TRUE(writer.Close());
    return path;
}

SEngineSettings Offline() {
    SEngineSettings settings;
    settings.eTiming = EEngineTiming::OFFLINE;
    return settings;
}

} // namespace

TEST(Engine, OfflineTicksRunOnTheCallerOnAClockThatAdvancesOneTickPeriodEach) {
    CEngine engine(Offline());
    CRecordingOutput& output = AddOutput(engine, std::make_unique<CRecordingOutput>());
    auto pReader = std::make_unique<CClockReader>();
    // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
    // reference holds as long as the engine keeps the item.
    const CClockReader& reader = *pReader;
    ASSERT_TRUE(engine.GetEffects().Insert(std::move(pReader), -1));

    EXPECT_FALSE(engine.RunOfflineTick()) << "not started";
    EXPECT_EQ(output.m_nOpens, 0);
    engine.Start();
    // Offline, the outputs are already open when Start returns, so no waiting is needed here.
    EXPECT_EQ(output.m_nOpens, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(engine.RunOfflineTick());

    EXPECT_EQ(engine.GetTickCount(), 3);
    EXPECT_EQ(output.m_nWrites, 3);
    // The first tick draws at 0 and each later one 50 ms further on, however long the ticks really
    // take.
    EXPECT_EQ(reader.times, (std::vector<std::int64_t>{0, 50, 100}));
    EXPECT_FALSE(engine.AddOutput(std::make_unique<CRecordingOutput>())) << "already started";
}

TEST(Engine, TheSourceCanBeSwappedAndTheOutputsShowIt) {
    CEngine engine(Offline());
    CRecordingOutput& output = AddOutput(engine, std::make_unique<CRecordingOutput>());
    engine.Start();
    engine.RunOfflineTick();
    // countNonZero takes a single channel only; reshape(1) lays the three colour channels side by
    // side so that each byte is counted.
    EXPECT_EQ(cv::countNonZero(output.m_lastFrame.reshape(1)), 0) << "no source: black";

    EXPECT_EQ(engine.SetSource(std::make_unique<CScriptedSource>(UniformFrames())), nullptr);
    engine.RunOfflineTick();
    EXPECT_EQ(output.m_lastFrame.at<cv::Vec3b>(180, 240), cv::Vec3b(0, 255, 100));

    EXPECT_NE(engine.SetSource(nullptr), nullptr) << "the previous source is handed back";
    engine.RunOfflineTick();
    // Black again, not the last picture of the source that was taken away.
    EXPECT_EQ(cv::countNonZero(output.m_lastFrame.reshape(1)), 0);
}

// The preview shows the selected effect's outline; what leaves for the outputs does not.
TEST(Engine, OutputsGetThePictureWithoutTheSelectionOutline) {
    class CPreview final : public IPreviewSink {
    public:
        void DrawPreview(const cv::Mat& frame) override { frame.copyTo(m_frame); }
        cv::Mat m_frame;
    } preview;
    CRecordingNotifier notifier;
    SEngineSettings settings = Offline();
    // The settings hold plain pointers to the preview and the notifier. Both are declared before
    // the engine, so they are destroyed after it.
    settings.pPreview = &preview;
    settings.pNotifier = &notifier;
    CEngine engine(std::move(settings));
    CRecordingOutput& output = AddOutput(engine, std::make_unique<CRecordingOutput>());
    ASSERT_TRUE(engine.GetEffects().Insert(std::make_unique<CBoxItem>(100, 100, 50, 40), -1));
    ASSERT_TRUE(engine.GetEffects().Select(0));
    EXPECT_EQ(notifier.SelectionChanges(), 1) << "the effects post through the given notifier";
    engine.Start();
    engine.RunOfflineTick();

    const cv::Vec3b grey(OUTLINE_GREY, OUTLINE_GREY, OUTLINE_GREY);
    // at() takes row, then column: row 120, column 101 lies one pixel inside the left edge of the
    // box that starts at (100, 100). The preview has the outline there, the output the box's own
    // red.
    EXPECT_EQ(preview.m_frame.at<cv::Vec3b>(120, 101), grey);
    EXPECT_EQ(output.m_lastFrame.at<cv::Vec3b>(120, 101), cv::Vec3b(0, 0, 255));
}

TEST(Engine, TheSeedDecidesWhereRandomEffectsGo) {
    CTempDir dir;
    const std::string package = WriteRandomOverlay(dir.Path());
    // Each call makes a fresh engine, so the numbers start again from the seed. The engine is
    // never started: packages can be opened before that.
    auto place = [&](std::uint32_t nSeed) {
        SEngineSettings settings = Offline();
        settings.nSeed = nSeed;
        CEngine engine(std::move(settings));
        std::vector<cv::Point> places;
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(engine.OpenPackage(package));
            cv::Point at;
            engine.GetEffects().GetItem(i)->GetPosition(at.x, at.y);
            places.push_back(at);
        }
        return places;
    };
    const std::vector<cv::Point> first = place(7);
    EXPECT_EQ(place(7), first);
    // The lists differ as soon as one of the two places does.
    EXPECT_NE(place(8), first);
    EXPECT_NE(first[0], first[1]) << "each effect draws new numbers";
}

TEST(Engine, OpenPackageAddsWhatThePackageMakesAtTheGivenPosition) {
    CTempDir dir;
    const std::string package = WriteRandomOverlay(dir.Path());
    CEngine engine(Offline());
    EXPECT_TRUE(engine.OpenPackage(package));
    std::string problem;
    EXPECT_FALSE(engine.OpenPackage(package, 5, &problem));
    EXPECT_EQ(problem, "there is no place 5 among the effects");
    EXPECT_TRUE(engine.OpenPackage(package, 0));
    EXPECT_FALSE(engine.OpenPackage((dir.Path() / "missing.eft").string(), -1, &problem));
    EXPECT_EQ(problem, "no such file");
    // Two of the four calls succeeded; the refused position and the missing file left nothing
    // behind.
    EXPECT_EQ(engine.GetEffects().GetCount(), 2);
    EXPECT_EQ(engine.GetEffects().GetItem(0)->GetName(), package);
}

// A front end reads packages on a thread of its own while the engine runs: what is built there
// goes in afterwards, between the ticks, and a package that builds nothing says why.
TEST(Engine, PackagesBuiltOnAThreadOfTheirOwnGoInWhileItRuns) {
    CTempDir dir;
    const std::string package = WriteRandomOverlay(dir.Path());
    const std::string garbage = (dir.Path() / "garbage.eft").string();
    std::ofstream(garbage) << "no package";
    CEngine engine;
    engine.Start();
    const auto build = [&engine](const std::string& path, std::string& problem) {
        std::unique_ptr<CEffectItem> pItem;
        std::thread reader([&] {
            std::vector<std::uint8_t> contents;
            // The item stays null if either reading or building fails, and `problem` then holds
            // the reason from the step that failed.
            if (CBinFile::ReadContents(path, contents, problem))
                pItem = engine.BuildPackageEffect(std::move(contents), path, &problem);
        });
        // The thread writes `pItem` and `problem` by reference, so it must have ended before
        // either is read.
        reader.join();
        return pItem;
    };
    std::string problem;
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<CEffectItem> pItem = build(package, problem);
        ASSERT_NE(pItem, nullptr) << problem;
        EXPECT_EQ(pItem->GetName(), package);
        EXPECT_TRUE(engine.InsertEffect(std::move(pItem), -1));
    }
    EXPECT_EQ(build(garbage, problem), nullptr);
    EXPECT_EQ(problem, "not an effect package");
    const long nTicks = engine.GetTickCount();
    // One tick may already be under way when the count is read. Waiting for two more ensures that
    // at least one began with all three effects in place.
    EXPECT_TRUE(Within(10s, [&] { return engine.GetTickCount() >= nTicks + 2; }));
    EXPECT_EQ(engine.GetEffects().GetCount(), 3);
}

TEST(Engine, TheCallerCanSupplyTheFaceDetection) {
    SScriptedFaces faces;
    // The scripted detection is ready by default, so the request is answered the first time the
    // result is collected.
    faces.detection->result = {cv::Rect(40, 30, 100, 120)};
    SEngineSettings settings = Offline();
    settings.pDetectionRunner = std::move(faces.pDetection);
    settings.pFaceTracker = std::move(faces.pTracker);
    CEngine engine(std::move(settings));
    auto pAccessory = std::make_unique<CBoxItem>(0, 0, 10, 10, "hat", KIND_FACE);
    const CBoxItem& accessory = *pAccessory;
    ASSERT_TRUE(engine.GetEffects().Insert(std::move(pAccessory), -1));
    engine.Start();
    engine.RunOfflineTick();
    EXPECT_EQ(faces.detection->nRequests, 1);
    // The scripted tracker takes the first detected rectangle, which reaches the face effect
    // within the same tick.
    EXPECT_EQ(accessory.lastFace, cv::Rect(40, 30, 100, 120));
}

TEST(Engine, FrontEndTicksMakeFramesOnTheWorkerUntilTheStopHandshake) {
    SEngineSettings settings;
    settings.eTiming = EEngineTiming::FRONT_END_TICKS;
    CEngine engine(std::move(settings));
    CRecordingOutput& output = AddOutput(engine, std::make_unique<CRecordingOutput>());
    engine.Start();
    EXPECT_FALSE(engine.IsDone());
    EXPECT_FALSE(engine.RunOfflineTick()) << "real-time frames are the worker's";
    EXPECT_TRUE(Within(10s, [&] { return output.m_nOpens == 1; })) << "opened on the worker";
    // Twice the 50 ms tick period, long enough for a timer to show itself.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(engine.GetTickCount(), 0) << "no timer of its own";

    engine.Tick();
    EXPECT_TRUE(Within(10s, [&] { return engine.GetTickCount() == 1; }));
    engine.RequestStop();
    EXPECT_TRUE(Within(10s, [&] { return engine.IsDone(); }));
    // The handshake: ask for the stop, wait until IsDone, then call Stop. The counts are compared
    // only after that, when no frame is being made.
    engine.Stop();
    EXPECT_EQ(output.m_nWrites, engine.GetTickCount()) << "every tick reached the output";
}

TEST(Engine, RealTimeTicksComeFromItsOwnTimerAndStopEndsThem) {
    CEngine engine;
    CRecordingOutput& output = AddOutput(engine, std::make_unique<CRecordingOutput>());
    engine.Start();
    EXPECT_TRUE(Within(10s, [&] { return engine.GetTickCount() >= 3; }));
    FinishWithin(10s, "stopping the engine", [&] { engine.Stop(); });
    EXPECT_TRUE(engine.IsDone());
    // Read after Stop has returned; the sleep that follows spans more than two tick periods.
    const long nTicks = engine.GetTickCount();
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(engine.GetTickCount(), nTicks) << "no tick after Stop";
    EXPECT_EQ(output.m_nWrites, nTicks);
}

TEST(Engine, DestroyingARunningEngineStopsIt) {
    // The engine is local to the lambda, so its destructor runs inside the time bound, with no
    // Stop before it and a tick just requested.
    FinishWithin(10s, "destroying a running engine", [] {
        CEngine engine;
        engine.Start();
        engine.Tick();
    });
}

// The window's title band shows this line: what the virtual camera and the other outputs say.
TEST(Engine, TheOutputStatusSaysWhatEachOutputTellsTheUser) {
    CTempDir noLoopbacks; // a sysfs without any v4l2loopback node
    SLoopbackSettings loopback;
    loopback.sysfsFolder = noLoopbacks.Path();
    const std::filesystem::path stream = noLoopbacks.Path() / "frames.yuv";

    CEngine engine(Offline());
    engine.AddOutput(std::make_unique<CLoopbackOutput>(loopback));
    engine.AddOutput(std::make_unique<CRecordingOutput>()); // says nothing
    engine.AddOutput(std::make_unique<CYuyvStreamOutput>(stream));
    EXPECT_EQ(engine.GetOutputStatus(), "") << "nothing to say before the outputs are opened";
    engine.Start();
    // The texts come in the order the outputs were added, joined by "; ". The silent output in the
    // middle adds neither text nor a separator.
    EXPECT_EQ(engine.GetOutputStatus(),
              "No virtual camera: see README; Raw video: 640x480 YUYV to " + stream.string());
    EXPECT_TRUE(engine.RunOfflineTick());
    // One tick writes one frame, and YUYV takes two bytes a pixel: 640 x 480 x 2 = 614400. The
    // engine still has the output open, so the bytes must have reached the file by the end of the
    // tick.
    EXPECT_EQ(std::filesystem::file_size(stream), 640u * 480 * 2);
}
