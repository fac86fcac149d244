// A race put in on purpose, for the ThreadSanitizer build to catch: the real-time engine's frame
// thread hands each frame to a preview that forgot its lock, while this thread reads the copy.
// The copy is made by OpenCV, the read by our own code, on the threads the engine starts, as in
// the program. The test passes when the sanitizer reports the race.

#include "capture/TestPatternSource.h"
#include "engine/Engine.h"

#include <chrono>
#include <cstdio>
#include <thread>

using namespace mirava;

namespace {

class CUnlockedPreview final : public IPreviewSink {
public:
    void DrawPreview(const cv::Mat& frame) override { frame.copyTo(m_last); }
    int FirstByte() const { return m_last.empty() ? -1 : m_last.data[0]; }

private:
    cv::Mat m_last;
};

} // namespace

int main() {
    CUnlockedPreview preview;
    SEngineSettings settings;
    settings.pPreview = &preview;
    CEngine engine(std::move(settings));
    engine.SetSource(std::make_unique<CTestPatternSource>());
    engine.Start();
    int nSum = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        nSum += preview.FirstByte();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engine.Stop();
    std::printf("race probe: read %d\n", nSum);
    return 0;
}
