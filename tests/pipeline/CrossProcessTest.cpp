// The shared buffer with a real reader in another process (mirava-vcam-reader).

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "IpcNames.h"
#include "PipelineFakes.h"
#include "engine/Engine.h"
#include "frame/PeriodicTimer.h"
#include "pipeline/FrameBufferOutput.h"
#include "pipeline/FrameWorker.h"
#include "pipeline/SharedFrameBuffer.h"
#include "pipeline/VcamLookup.h"
#include "platform/Log.h"

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> ReaderArgs(const CIpcNames& names, std::vector<std::string> more) {
    std::vector<std::string> args{MIRAVA_READER_EXE, "--buffer", names.Section(), "--event",
                                  names.Event()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The value of a named semaphore, read from glibc's file for it (/dev/shm/sem.NAME, the value
// in the low half of its first 64-bit word) rather than through a mapping: a process that maps
// the semaphore without waiting for it could be its holder, so watching must not map it. -1 when
// it does not exist.
int SemaphoreValue(const std::string& name) {
    const int fd = open(("/dev/shm/sem." + name.substr(1)).c_str(), O_RDONLY | O_CLOEXEC);
    std::uint32_t nValue = 0;
    const bool bRead = fd >= 0 && pread(fd, &nValue, sizeof nValue, 0) == sizeof nValue;
    if (fd >= 0)
        close(fd);
    return bRead ? static_cast<int>(nValue) : -1;
}

// A reader's start takes seconds in the sanitizer builds on a busy machine.
constexpr std::chrono::seconds READER_START{30};

// Waits until the named semaphore exists and has the value, or the bound passes.
bool SemaphoreReaches(const std::string& name, int nValue, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (SemaphoreValue(name) == nValue)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Samples a semaphore's value on a thread of its own and keeps the largest value seen.
class CSemaphoreWatch {
public:
    explicit CSemaphoreWatch(const std::string& name) : m_thread([this, name] { Run(name); }) {}
    ~CSemaphoreWatch() {
        m_bStop = true;
        m_thread.join();
    }
    int Largest() const { return m_nLargest; }

private:
    void Run(const std::string& name) {
        while (!m_bStop) {
            const int nValue = SemaphoreValue(name);
            if (nValue > m_nLargest)
                m_nLargest = nValue;
            std::this_thread::sleep_for(1ms);
        }
    }

    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nLargest{-1};
    std::thread m_thread;
};

// Occurrences of `part` in `text`.
int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto i = text.find(part); i != std::string::npos; i = text.find(part, i + 1))
        ++n;
    return n;
}

const std::string RECOVERED = "Recovered the virtual camera buffer";
const std::string FIVE_FRAMES = "received 5 frames";

// A reader that takes the lock and keeps it until it is killed.
std::unique_ptr<CChildProcess> StartHoldingReader(const CIpcNames& names) {
    auto pReader = std::make_unique<CChildProcess>(
        ReaderArgs(names, {"--hold", "600000", "--seconds", "600"}));
    EXPECT_TRUE(SemaphoreReaches(names.Event(), 0, READER_START)) << "reader did not take the lock";
    return pReader;
}

// The worker at its real 50 ms tick, feeding the buffer until `whileRunning` returns.
long RunWorker(CFramePipeline& pipeline, const std::function<void()>& whileRunning) {
    CFrameWorker worker(pipeline);
    worker.Start();
    {
        CPeriodicTimer timer(50ms, [&] { worker.Tick(); });
        whileRunning();
    }
    worker.RequestStop();
    worker.Join();
    return worker.GetTickCount();
}

} // namespace

TEST(CrossProcess, AReaderReceivesWholeFramesInOrderAtMostOnePerTick) {
    CIpcNames names;
    CTempDir saved;
    CChildProcess reader(ReaderArgs(names, {"--save", saved.Path().string(), "--frames", "8"}));
    ASSERT_TRUE(reader.Started());
    ASSERT_TRUE(SemaphoreReaches(names.Event(), 1, READER_START)) << "reader did not come up";

    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    pipeline.AddOutput(std::make_unique<CFrameBufferOutput>(
        std::make_unique<CSharedFrameBuffer>(names.Section(), names.Event())));
    pipeline.SetSource(std::make_unique<CScriptedSource>(UniformFrames()));
    std::optional<int> readerExit;
    const long nTicks = RunWorker(pipeline, [&] { readerExit = reader.Wait(60s); });

    ASSERT_EQ(readerExit, 0) << reader.Output();
    const auto files = PngFiles(saved.Path());
    ASSERT_EQ(files.size(), 8u) << reader.Output();
    EXPECT_LE(static_cast<long>(files.size()), nTicks);
    int nPreviousGrab = -1;
    for (const auto& file : files) {
        const cv::Mat frame = cv::imread(file.string(), cv::IMREAD_COLOR);
        ASSERT_EQ(frame.size(), cv::Size(320, 240));
        // Uniform means whole: a torn frame would mix two grabs' colours.
        const cv::Vec3b first = frame.at<cv::Vec3b>(0, 0);
        cv::Mat diff;
        cv::absdiff(frame, cv::Scalar(first[0], first[1], first[2]), diff);
        EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0) << file << " is not one whole frame";
        EXPECT_EQ(first[1], 255 - first[0]);
        EXPECT_GT(first[0], nPreviousGrab) << "frames arrive in order, none twice";
        nPreviousGrab = first[0];
    }
}

TEST(CrossProcess, ASlowReaderKeepsItsLockAndTheWriterDropsFramesInsteadOfHanging) {
    CIpcNames names;
    // The reader keeps the lock for two seconds at a time, longer than the pause after which a
    // lock nobody else has open counts as abandoned; it fails if the buffer changes meanwhile.
    CChildProcess reader(ReaderArgs(names, {"--hold", "2000", "--seconds", "30"}));
    ASSERT_TRUE(reader.Started());
    ASSERT_TRUE(SemaphoreReaches(names.Event(), 0, READER_START)) << "reader did not take the lock";

    CSemaphoreWatch watch(names.Event());
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    auto pBuffer = std::make_unique<CSharedFrameBuffer>(names.Section(), names.Event());
    const CSharedFrameBuffer& buffer = *pBuffer;
    const CFrameBufferOutput& output =
        AddOutput(pipeline, std::make_unique<CFrameBufferOutput>(std::move(pBuffer)));
    pipeline.SetSource(std::make_unique<CScriptedSource>(UniformFrames()));
    const auto start = std::chrono::steady_clock::now();
    const long nTicks = RunWorker(pipeline, [] { std::this_thread::sleep_for(4500ms); });
    const auto stopped = std::chrono::steady_clock::now() - start;

    EXPECT_GT(nTicks, 0);
    EXPECT_GT(buffer.GetDroppedFrames(), 0);
    EXPECT_LT(output.GetDeliveredFrames(), nTicks);
    EXPECT_EQ(buffer.GetRecoveries(), 0) << "a live reader's lock is never taken over";
    EXPECT_LE(watch.Largest(), 1);
    // Shutdown waits at most one bounded lock attempt, not for the reader.
    EXPECT_LT(stopped, 10s);
    reader.Signal(SIGTERM);
    EXPECT_EQ(reader.Wait(10s), 0) << reader.Output();
}

TEST(CrossProcess, AReaderKilledWhileHoldingTheLockNoLongerBlocksTheCamera) {
    CIpcNames names;
    const auto pHolder = StartHoldingReader(names);
    CSemaphoreWatch watch(names.Event());
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    auto pBuffer = std::make_unique<CSharedFrameBuffer>(names.Section(), names.Event());
    const CSharedFrameBuffer& buffer = *pBuffer;
    pipeline.AddOutput(std::make_unique<CFrameBufferOutput>(std::move(pBuffer)));
    pipeline.SetSource(std::make_unique<CScriptedSource>(UniformFrames()));

    // Read once the worker has ended.
    std::vector<std::string> lines;
    const LogSink previous = SetLogSink([&](const std::string& line) { lines.push_back(line); });
    std::optional<int> readerExit;
    std::string readerOutput;
    std::chrono::steady_clock::duration recovery{};
    RunWorker(pipeline, [&] {
        // Past the abandoned-lock pause, but the holder lives: nothing may reach a new reader.
        std::this_thread::sleep_for(2s);
        pHolder->Signal(SIGKILL);
        ASSERT_TRUE(pHolder->Wait(5s).has_value());
        const auto killed = std::chrono::steady_clock::now();
        CChildProcess reader(ReaderArgs(names, {"--frames", "5", "--seconds", "20"}));
        readerExit = reader.Wait(30s);
        recovery = std::chrono::steady_clock::now() - killed;
        readerOutput = reader.Output();
    });
    SetLogSink(previous);
    std::string output;
    for (const std::string& line : lines)
        output += line;

    EXPECT_EQ(readerExit, 0);
    EXPECT_EQ(CountOf(readerOutput, FIVE_FRAMES), 1) << "no frames after the holder died";
    // About two seconds for the recovery, plus five frames and a process start; generous for
    // sanitizer builds.
    EXPECT_LT(recovery, 8s);
    EXPECT_EQ(buffer.GetRecoveries(), 1);
    EXPECT_EQ(CountOf(output, RECOVERED), 1) << output;
    EXPECT_LE(watch.Largest(), 1);
}

TEST(CrossProcess, AWriterStartedOverALockLeftByADeadReaderRecoversIt) {
    CIpcNames names;
    {
        const auto pHolder = StartHoldingReader(names);
        pHolder->Signal(SIGKILL);
        ASSERT_TRUE(pHolder->Wait(5s).has_value());
    }
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(SemaphoreReaches(names.Event(), 0, 1s))
        << "the named semaphore outlives its holder";

    // A new writer process (Mirava restarted) and a new reader.
    CSemaphoreWatch watch(names.Event());
    CChildProcess writer({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--frames", "100",
                          "--buffer", names.Section(), "--event", names.Event()});
    CChildProcess reader(ReaderArgs(names, {"--frames", "5", "--seconds", "20"}));
    EXPECT_EQ(reader.Wait(30s), 0);
    EXPECT_EQ(CountOf(reader.Output(), FIVE_FRAMES), 1) << reader.Output();
    EXPECT_EQ(writer.Wait(30s), 0);
    EXPECT_EQ(CountOf(writer.Output(), RECOVERED), 1) << writer.Output();
    EXPECT_LE(watch.Largest(), 1);
}

TEST(CrossProcess, AReaderFollowingARecordOpensTheWritersObjectsAndNeverMakesThem) {
    // The writer ended between the reader's look at the record and its opening: its section is
    // still there, its semaphore gone. Made again, it would be a lock nobody else ever takes.
    CIpcNames names;
    CTempDir runtime;
    CSharedMemory section;
    ASSERT_TRUE(section.CreateNew(names.Section(), VCAM_SECTION_BYTES, OUTPUT_FRAME_BYTES));
    std::string problem;
    ASSERT_TRUE(CVcamLookup({}, runtime.Path()).Publish({names.Section(), names.Event()}, problem))
        << problem;

    CChildProcess reader({"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime.Path().string(),
                          MIRAVA_READER_EXE, "--frames", "1"},
                         CChildProcess::EErrors::IN_OUTPUT);
    EXPECT_EQ(reader.Wait(30s), 1) << reader.Output();
    EXPECT_NE(reader.Output().find("following"), std::string::npos) << reader.Output();
    EXPECT_NE(reader.Output().find("cannot open " + names.Event()), std::string::npos)
        << reader.Output();
    struct stat info {};
    EXPECT_NE(lstat(("/dev/shm/sem." + names.Event().substr(1)).c_str(), &info), 0)
        << "no semaphore made at the writer's name";
}

// A reader that holds the lock for long stretches, as a slow or stopped one does, costs the shared
// buffer its frames and nothing else: the real-time engine's other cameras and the preview go on
// at the tick's rate, and the status says why the buffer gets none.
TEST(CrossProcess, AReaderHoldingTheLockCostsOnlyTheSharedBufferItsFrames) {
    CIpcNames names;
    // Two seconds at a time: longer than the writer waits for the lock.
    CChildProcess reader(ReaderArgs(names, {"--hold", "2000", "--seconds", "30"}));
    ASSERT_TRUE(reader.Started());
    ASSERT_TRUE(SemaphoreReaches(names.Event(), 0, READER_START)) << "reader did not take the lock";

    class CCountingPreview final : public IPreviewSink {
    public:
        void DrawPreview(const cv::Mat&) override { ++nFrames; }
        std::atomic<long> nFrames{0};
    } preview;
    SEngineSettings settings;
    settings.pPreview = &preview;
    SVirtualCameraSettings camera;
    camera.bufferNames = SVcamNames{names.Section(), names.Event()};
    camera.bPipeWire = false;
    camera.bLoopback = false;
    settings.virtualCamera = camera;
    CEngine engine(std::move(settings));
    // Another camera, one that never waits (as the PipeWire node and the loopback device).
    const CRecordingOutput& other = AddOutput(engine, std::make_unique<CRecordingOutput>());
    engine.SetSource(std::make_unique<CScriptedSource>(UniformFrames()));
    engine.Start();
    ASSERT_TRUE(SemaphoreReaches(names.Event(), 0, READER_START));
    // Over two seconds the ticks (20 a second) keep coming; the lock's wait of half a second a
    // frame used to hold up every output.
    std::this_thread::sleep_for(500ms);
    const long nOtherBefore = other.m_nWrites;
    const long nPreviewBefore = preview.nFrames;
    std::this_thread::sleep_for(2s);
    const long nOther = other.m_nWrites - nOtherBefore;
    const long nPreview = preview.nFrames - nPreviewBefore;
    const std::string status = engine.GetOutputStatus();
    engine.Stop();
    EXPECT_GE(nOther, 20) << "the other camera got " << nOther << " frames in two seconds";
    EXPECT_GE(nPreview, 20) << "the preview got " << nPreview << " frames in two seconds";
    EXPECT_NE(status.find("a reader holds the shared buffer's lock"), std::string::npos)
        << "[" << status << "]";
    reader.Signal(SIGTERM);
    EXPECT_EQ(reader.Wait(10s), 0) << reader.Output();
}
