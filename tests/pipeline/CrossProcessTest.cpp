// The shared buffer with a real reader in another process (mirava-vcam-reader).

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "IpcNames.h"
#include "PipelineFakes.h"
#include "pipeline/FrameBufferOutput.h"
#include "pipeline/FrameWorker.h"
#include "pipeline/SharedFrameBuffer.h"
#include "platform/PeriodicTimer.h"

#include <semaphore.h>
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

// Waits until the named semaphore exists and has the value, or the bound passes.
bool SemaphoreReaches(const std::string& name, int nValue, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (sem_t* pSem = sem_open(name.c_str(), 0); pSem != SEM_FAILED) {
            int nNow = -1;
            sem_getvalue(pSem, &nNow);
            sem_close(pSem);
            if (nNow == nValue)
                return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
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
    ASSERT_TRUE(SemaphoreReaches(names.Event(), 1, 10s)) << "reader did not come up";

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

TEST(CrossProcess, AReaderThatHoldsTheLockMakesTheWriterDropFramesNotHang) {
    CIpcNames names;
    // The reader keeps the lock for two seconds at a time.
    CChildProcess reader(ReaderArgs(names, {"--hold", "2000", "--seconds", "30"}));
    ASSERT_TRUE(reader.Started());
    ASSERT_TRUE(SemaphoreReaches(names.Event(), 0, 10s)) << "reader did not take the lock";

    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    auto pBuffer = std::make_unique<CSharedFrameBuffer>(names.Section(), names.Event());
    const CSharedFrameBuffer& buffer = *pBuffer;
    const CFrameBufferOutput& output =
        AddOutput(pipeline, std::make_unique<CFrameBufferOutput>(std::move(pBuffer)));
    pipeline.SetSource(std::make_unique<CScriptedSource>(UniformFrames()));
    const auto start = std::chrono::steady_clock::now();
    const long nTicks = RunWorker(pipeline, [] { std::this_thread::sleep_for(1200ms); });
    const auto stopped = std::chrono::steady_clock::now() - start;

    EXPECT_GT(nTicks, 0);
    EXPECT_GT(buffer.GetDroppedFrames(), 0);
    EXPECT_LT(output.GetDeliveredFrames(), nTicks);
    // Shutdown waits at most one bounded lock attempt, not for the reader.
    EXPECT_LT(stopped, 10s);
    reader.Signal(SIGTERM);
    EXPECT_TRUE(reader.Wait(10s).has_value());
}
