// mirava-soak: drives Mirava's real-time engine for a long time with a user's churn and reports
// resident memory, open descriptors, ticks delivered against ticks due and the tick's time.

#include "SoakChurn.h"
#include "SoakMeter.h"
#include "SoakPackages.h"
#include "platform/ProgramFolder.h"
#include "platform/StopSignalWait.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it hands our environment on to the spawned reader.
extern char** environ;

using namespace mirava;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* OPENCV_DATA = "/usr/share/doc/opencv-doc/examples/data/";
// Pass limits, measured quiet after the warm-up. The heap in use may grow this much: a leak of
// a kilobyte a step is caught in a minute's run (about 500 steps), one of twenty bytes in half an
// hour, while what the allocator keeps of freed memory does not count.
constexpr double HEAP_GROWTH_LIMIT_MB = 0.5;
// Resident memory may grow this much: it also counts what the heap does not (mappings, thread
// stacks), and swings by a few megabytes with how the allocator holds its pages.
constexpr double RESIDENT_GROWTH_LIMIT_MB = 24.0;
#ifdef MIRAVA_SANITIZED
// Sanitizers keep freed memory aside and slow every tick down: their runs are judged by the
// sanitizer's own reports.
constexpr bool JUDGE_FIGURES = false;
#else
// When false, Judge still prints every figure but returns true, so the exit status no longer
// depends on them.
constexpr bool JUDGE_FIGURES = true;
#endif

struct SSoakOptions {
    long nSeconds = 60;
    long nReportEverySeconds = 0; // 0: a twelfth of the run, within 5..60 s
    bool bFailFast = false;       // end at the first report after the warm-up over a bound
    std::uint32_t nSeed = 1;
    std::string effectsDir; // packages to add besides the generated ones
    std::string video = std::string(OPENCV_DATA) + "vtest.avi";
    std::string picture = std::string(OPENCV_DATA) + "messi5.jpg";
};

const char* USAGE =
    "Usage: mirava-soak [options]\n"
    "Runs Mirava's engine in real time (20 ticks per second) while adding, removing, selecting,\n"
    "dragging and resizing effects, painting and switching sources at random, and reports\n"
    "resident memory, open descriptors, ticks delivered against ticks due and tick times.\n"
    "Exit status 0 when memory stays flat after the warm-up, descriptors stay constant and no\n"
    "tick's own work ran long enough (two tick periods) to lose a tick; 1 otherwise; 2 for a\n"
    "usage error.\n"
    "\n"
    "  --seconds N       run for N seconds (default 60)\n"
    "  --report-every N  a report line every N seconds (default: a twelfth of the run)\n"
    "  --fail-fast       end the run at the first report after the warm-up whose figures\n"
    "                    exceed a bound: one exceeded stays exceeded, so the verdict is the same\n"
    "  --seed N          seed of the churn's random choices (default 1)\n"
    "  --effects DIR     also add the packages under DIR (default: Effects/ beside the program)\n"
    "  --video FILE      video source (default: OpenCV's vtest.avi)\n"
    "  --picture FILE    still picture source, with a face (default: OpenCV's messi5.jpg)\n";

bool ParseOptions(int argc, char** argv, SSoakOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fail-fast") {
            options.bFailFast = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* szValue = argv[++i];
        char* pEnd = nullptr;
        if (arg == "--seconds")
            options.nSeconds = std::strtol(szValue, &pEnd, 10);
        else if (arg == "--report-every")
            options.nReportEverySeconds = std::strtol(szValue, &pEnd, 10);
        else if (arg == "--seed")
            options.nSeed = static_cast<std::uint32_t>(std::strtoul(szValue, &pEnd, 10));
        else if (arg == "--effects")
            options.effectsDir = szValue;
        else if (arg == "--video")
            options.video = szValue;
        else if (arg == "--picture")
            options.picture = szValue;
        else
            return false;
        if (pEnd != nullptr && (*pEnd != '\0' || pEnd == szValue))
            return false;
    }
    return options.nSeconds > 0 && options.nReportEverySeconds >= 0;
}

double Megabytes(std::uint64_t nBytes) {
    return double(nBytes) / (1024.0 * 1024.0);
}

// The window's preview: each frame copied into a double buffer.
class CPreviewCopy final : public IPreviewSink {
public:
    void DrawPreview(const cv::Mat& frame) override {
        std::lock_guard lock(m_mutex);
        // copyTo reuses the target's memory while size and type stay the same, so after the first
        // two frames this costs a copy but no new allocation.
        frame.copyTo(m_frames[m_nNext]);
        // Alternates between 0 and 1, so that the frame before this one stays whole.
        m_nNext ^= 1;
    }

private:
    std::mutex m_mutex;
    cv::Mat m_frames[2];
    int m_nNext = 0;
};

// The virtual camera's side: mirava-vcam-reader beside this program, reading the buffer.
class CReaderProcess {
public:
    CReaderProcess(const std::string& section, const std::string& event, long nSeconds) {
        const std::string reader = (ProgramFolder() / "mirava-vcam-reader").string();
        const std::string seconds = std::to_string(nSeconds);
        const char* argv[] = {reader.c_str(), "--buffer",  section.c_str(), "--event",
                              event.c_str(),  "--seconds", seconds.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // The soak blocks the stop signals to wait for them; the reader would inherit that and
        // never see the SIGTERM that ends it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&m_pid, argv[0], &actions, &attributes, const_cast<char**>(argv),
                        environ) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CReaderProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    CReaderProcess(const CReaderProcess&) = delete;
    CReaderProcess& operator=(const CReaderProcess&) = delete;
    bool IsRunning() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// A folder of our own for the generated packages, removed at the end.
class CScratchFolder {
public:
    CScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirava-soak-XXXXXX");
        // mkdtemp writes the chosen name over the X's in the string itself, so the pattern holds
        // the real path afterwards. On failure m_path stays empty and the destructor removes
        // nothing.
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~CScratchFolder() {
        // With an error code remove_all reports file system errors without throwing, which a
        // destructor must not do.
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Figures of the run after the warm-up.
struct SSoakResult {
    SProcessUsage baseline;  // quiet, at the end of the warm-up
    SProcessUsage last;      // quiet, at the end
    // Only the two memory figures are raised after the baseline; descriptors and threads are
    // compared report by report instead.
    SProcessUsage peakQuiet; // the largest quiet figures
    // The highest resident memory seen between steps after the warm-up, effects and paint
    // included. It is printed but has no limit.
    std::uint64_t nPeakBytes = 0;
    bool bDescriptorsConstant = true;
    bool bThreadsConstant = true;
    long nDelivered = 0;
    long nExpected = 0;
    double dSeconds = 0;
};

// The column widths must match those in PrintLine.
void PrintHeader() {
    std::printf("%8s %9s %9s %9s %5s %7s %8s %8s %7s %7s %7s %6s\n", "time s", "rss MB", "quiet MB",
                "heap MB", "fds", "threads", "ticks", "due", "p50 ms", "p95 ms", "p99 ms", "added");
}

// The columns cover different spans: ticks, due and added count from the start of the run, the
// percentiles only the current interval, and the rss column is the busiest moment since the last
// report.
void PrintLine(double dSeconds, std::uint64_t nPeakBytes, const SProcessUsage& quiet, long nTicks,
               long nDue, const CTickHistogram& interval, long nAdded) {
    std::printf("%8.0f %9.1f %9.1f %9.3f %5d %7d %8ld %8ld %7.1f %7.1f %7.1f %6ld\n", dSeconds,
                Megabytes(nPeakBytes), Megabytes(quiet.nResidentBytes), Megabytes(quiet.nHeapBytes),
                quiet.nDescriptors, quiet.nThreads, nTicks, nDue, interval.PercentileMs(0.50),
                interval.PercentileMs(0.95), interval.PercentileMs(0.99), nAdded);
    // Output to a pipe or file is buffered in blocks; flushing shows each line of a long run as
    // soon as it is made.
    std::fflush(stdout);
}

double HeapGrowthMb(const SSoakResult& result) {
    return Megabytes(result.peakQuiet.nHeapBytes) - Megabytes(result.baseline.nHeapBytes);
}

double ResidentGrowthMb(const SSoakResult& result) {
    return Megabytes(result.peakQuiet.nResidentBytes) - Megabytes(result.baseline.nResidentBytes);
}

// The bounds the figures so far exceed, comma separated; empty when they pass. Each figure only
// grows as the run goes on (peaks, changes, lost ticks), so a bound exceeded part of the way
// through is exceeded at the end.
std::string FailedBounds(const SSoakResult& result, const CTickMeter& meter) {
    std::string failed;
    const auto check = [&failed](bool bHeld, const char* szBound) {
        if (!bHeld)
            failed += std::string(failed.empty() ? "" : ", ") + szBound;
    };
    check(HeapGrowthMb(result) <= HEAP_GROWTH_LIMIT_MB, "heap in use");
    check(ResidentGrowthMb(result) <= RESIDENT_GROWTH_LIMIT_MB, "resident memory");
    check(result.bDescriptorsConstant, "descriptors");
    check(result.bThreadsConstant, "threads");
    check(meter.GetOverBudgetTicks() == 0, "lost ticks");
    return failed;
}

// Prints the summary; true when the run passes.
bool Judge(const SSoakResult& result, const CTickMeter& meter, const SChurnCounts& counts) {
    const CTickHistogram& ticks = meter.GetTotal();
    const double dHeapGrowthMb = HeapGrowthMb(result);
    const double dResidentGrowthMb = ResidentGrowthMb(result);
    std::printf("\nafter the warm-up, %.0f s:\n", result.dSeconds);
    std::printf("  heap in use: %.3f MB at the start, %.3f MB at the end, at most %.3f MB quiet "
                "(%+.3f MB; limit %.1f MB)\n",
                Megabytes(result.baseline.nHeapBytes), Megabytes(result.last.nHeapBytes),
                Megabytes(result.peakQuiet.nHeapBytes), dHeapGrowthMb, HEAP_GROWTH_LIMIT_MB);
    std::printf("  resident memory: %.1f MB at the start, %.1f MB at the end, at most %.1f MB "
                "quiet (%+.1f MB; limit %.1f MB), %.1f MB at the busiest\n",
                Megabytes(result.baseline.nResidentBytes), Megabytes(result.last.nResidentBytes),
                Megabytes(result.peakQuiet.nResidentBytes), dResidentGrowthMb,
                RESIDENT_GROWTH_LIMIT_MB, Megabytes(result.nPeakBytes));
    std::printf("  descriptors: %d at the start, %d at the end (%s); threads: %d at the start, "
                "%d at the end (%s)\n",
                result.baseline.nDescriptors, result.last.nDescriptors,
                result.bDescriptorsConstant ? "constant" : "NOT constant", result.baseline.nThreads,
                result.last.nThreads, result.bThreadsConstant ? "constant" : "NOT constant");
    std::printf("  ticks: %ld delivered of %ld due (%.2f%%); %ld lost to their own work\n",
                result.nDelivered, result.nExpected,
                result.nExpected > 0 ? 100.0 * result.nDelivered / result.nExpected : 0.0,
                meter.GetOverBudgetTicks());
    std::printf("  tick time: p50 %.1f ms, p95 %.1f ms, p99 %.1f ms, longest %.1f ms; longest own "
                "work %.1f ms\n",
                ticks.PercentileMs(0.50), ticks.PercentileMs(0.95), ticks.PercentileMs(0.99),
                ticks.MaxMs(), meter.GetLongestWorkMs());
    std::printf("  churn (whole run): %ld added, %ld removed, %ld played out, %ld cleared all, "
                "%ld picked in the table, %ld drags, %ld resizes, %ld strokes, %ld paint clears, "
                "%ld source switches\n",
                counts.nAdded, counts.nRemoved, counts.nFinished, counts.nCleared, counts.nSelected,
                counts.nDrags, counts.nResizes, counts.nStrokes, counts.nPaintClears,
                counts.nSourceSwitches);
    if (!JUDGE_FIGURES) {
        std::printf("sanitizer build: the figures are reported, not judged\n");
        return true;
    }
    const std::string failed = FailedBounds(result, meter);
    std::printf("%s\n", failed.empty() ? "PASS" : ("FAIL: " + failed).c_str());
    return failed.empty();
}

} // namespace

int main(int argc, char** argv) {
    const sigset_t stop = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    SSoakOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    for (const std::string& media : {options.video, options.picture})
        if (!std::filesystem::is_regular_file(media)) {
            std::fprintf(stderr, "mirava-soak: cannot find '%s' (package opencv-doc)\n",
                         media.c_str());
            return 2;
        }
    const long nReportEvery = options.nReportEverySeconds > 0
                                  ? options.nReportEverySeconds
                                  : std::clamp(options.nSeconds / 12, 5L, 60L);
    const long nWarmUp = 2 * nReportEvery;
    if (options.nSeconds <= nWarmUp) {
        std::fprintf(stderr, "mirava-soak: --seconds must exceed the warm-up of %ld s\n", nWarmUp);
        return 2;
    }

    CScratchFolder scratch;
    std::vector<std::string> packages = WriteSoakPackages(scratch.Path());
    if (packages.empty()) {
        std::fprintf(stderr, "mirava-soak: cannot write the effect packages\n");
        return 1;
    }
    const std::vector<std::string> library =
        FindPackages(options.effectsDir.empty() ? ProgramFolder() / "Effects"
                                                : std::filesystem::path(options.effectsDir));
    packages.insert(packages.end(), library.begin(), library.end());

    const std::string suffix = std::to_string(getpid());
    const std::string section = "/mirava-soak-buffer-" + suffix;
    const std::string event = "/mirava-soak-event-" + suffix;
    CSoakNotifier notifier;
    CPreviewCopy preview;
    CTickMeter meter(ENGINE_TICK_PERIOD);
    SEngineSettings settings;
    settings.pNotifier = &notifier;
    settings.pPreview = &preview;
    settings.pTickTimes = &meter;
    // The shared buffer, which the reader beside the soak reads; no other camera.
    SVirtualCameraSettings camera;
    camera.bufferNames = SVcamNames{section, event};
    camera.bPipeWire = false;
    camera.bLoopback = false;
    settings.virtualCamera = camera;
    SSoakResult result;
    bool bPass = false;
    {
        CEngine engine(std::move(settings));
        CSoakChurn churn(engine, notifier, packages, options.video, options.picture, options.nSeed);
        const Clock::time_point started = Clock::now();
        engine.Start();
        const CReaderProcess reader(section, event, options.nSeconds + 30);
        std::printf("mirava-soak: %ld s, seed %u, %zu packages (%zu from the library), reader %s, "
                    "warm-up %ld s\n",
                    options.nSeconds, options.nSeed, packages.size(), library.size(),
                    reader.IsRunning() ? "running" : "missing", nWarmUp);
        bool bStopped = false;
        churn.WarmUp(
            [&] { bStopped = WaitForSignal(stop, std::chrono::milliseconds(300)) || bStopped; });
        PrintHeader();

        const Clock::time_point start = Clock::now();
        Clock::time_point warmedUp;
        long nTicksAtWarmUp = 0;
        std::uniform_int_distribution<int> pause(20, 150);
        std::mt19937 random(options.nSeed);
        for (long nReport = 1; !bStopped && nReport * nReportEvery <= options.nSeconds; ++nReport) {
            const Clock::time_point reportAt = start + std::chrono::seconds(nReport * nReportEvery);
            std::uint64_t nPeakBytes = 0;
            while (!bStopped && Clock::now() < reportAt) {
                churn.Step();
                nPeakBytes = std::max(nPeakBytes, MeasureProcess().nResidentBytes);
                bStopped = WaitForSignal(stop, std::chrono::milliseconds(pause(random)));
            }
            // Measured quiet, in the same state each time: no effect, no paint, the pattern.
            churn.Quiesce();
            bStopped = WaitForSignal(stop, std::chrono::milliseconds(500)) || bStopped;
            // Freed memory the allocator still holds is handed back first, so that what is
            // measured is what the program keeps, not how the heap happens to be cut up.
            malloc_trim(0);
            const SProcessUsage quiet = MeasureProcess();
            const Clock::time_point now = Clock::now();
            const long nTicks = engine.GetTickCount();
            const long nDue = (now - started) / ENGINE_TICK_PERIOD;
            PrintLine(std::chrono::duration<double>(now - started).count(), nPeakBytes, quiet,
                      nTicks, nDue, meter.GetInterval(), churn.GetCounts().nAdded);
            if (nReport * nReportEvery == nWarmUp) {
                result.baseline = quiet;
                result.peakQuiet = quiet;
                warmedUp = now;
                nTicksAtWarmUp = nTicks;
                meter.Reset();
                continue;
            }
            meter.CloseInterval();
            if (nReport * nReportEvery < nWarmUp)
                continue;
            result.last = quiet;
            result.peakQuiet.nResidentBytes =
                std::max(result.peakQuiet.nResidentBytes, quiet.nResidentBytes);
            result.peakQuiet.nHeapBytes = std::max(result.peakQuiet.nHeapBytes, quiet.nHeapBytes);
            result.nPeakBytes = std::max(result.nPeakBytes, nPeakBytes);
            result.bDescriptorsConstant &= quiet.nDescriptors == result.baseline.nDescriptors;
            result.bThreadsConstant &= quiet.nThreads == result.baseline.nThreads;
            result.nDelivered = nTicks - nTicksAtWarmUp;
            result.nExpected = (now - warmedUp) / ENGINE_TICK_PERIOD;
            result.dSeconds = std::chrono::duration<double>(now - warmedUp).count();
            if (options.bFailFast && JUDGE_FIGURES && !FailedBounds(result, meter).empty()) {
                std::printf("a bound is exceeded: the run ends here (--fail-fast)\n");
                break;
            }
        }
        engine.Stop();
        bPass = result.dSeconds > 0 && Judge(result, meter, churn.GetCounts());
    }
    shm_unlink(section.c_str());
    sem_unlink(event.c_str());
    return bPass ? 0 : 1;
}
