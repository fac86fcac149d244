// mirava-render saving frames onto a file system that fills up or is read-only: a small tmpfs
// mounted in a mount namespace of the test's own, so nothing outside the test is touched.

#include "ChildProcess.h"
#include "ImageFiles.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

using namespace std::chrono_literals;

namespace {

// Mounts a 2 MB tmpfs on $1 (read-only when $3 is "ro", filled to the last byte by a file of its
// own when it is "full"), runs the rest of the arguments there, leaves their exit status and
// standard error in $2 and copies what they wrote into $2/files. Exit 99: the machine does not
// let the test mount.
constexpr const char* SMALL_FILE_SYSTEM_SCRIPT = R"(
mnt=$1 keep=$2 mode=$3; shift 3
mount -t tmpfs -o size=2m tmpfs "$mnt" || exit 99
if [ "$mode" = ro ]; then mount -o remount,ro "$mnt" || exit 99; fi
if [ "$mode" = full ]; then cat /dev/zero >"$mnt/filler" 2>/dev/null; fi
"$@" 2>"$keep/stderr"; echo $? >"$keep/status"
rm -f "$mnt/filler"
mkdir "$keep/files" && cp -a "$mnt/." "$keep/files/"
)";

struct SRenderRun {
    int nStatus = 0;
    std::string errors;
    std::filesystem::path files; // a copy of what the renderer left on the small file system
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RenderOutputFault : public testing::Test {
protected:
    // Runs mirava-render with `args` on the small file system, whose mount point replaces "@" in
    // the arguments. Nothing where the machine allows no mount namespace.
    enum class EMount { WRITABLE, READ_ONLY, FULL };

    std::optional<SRenderRun> Render(bool bReadOnly, std::vector<std::string> args) {
        return Render(bReadOnly ? EMount::READ_ONLY : EMount::WRITABLE, std::move(args));
    }
    std::optional<SRenderRun> Render(EMount eMount, std::vector<std::string> args) {
        const std::string mnt = m_mount.Path().string();
        std::vector<std::string> command{"/usr/bin/unshare",
                                         "--user",
                                         "--map-root-user",
                                         "--mount",
                                         "sh",
                                         "-c",
                                         SMALL_FILE_SYSTEM_SCRIPT,
                                         "sh",
                                         mnt,
                                         m_keep.Path().string(),
                                         eMount == EMount::READ_ONLY ? "ro"
                                         : eMount == EMount::FULL    ? "full"
                                                                     : "rw",
                                         MIRAVA_RENDER_EXE};
        for (std::string& arg : args)
            command.push_back(std::regex_replace(arg, std::regex("@"), mnt));
        CChildProcess child(command);
        const std::optional<int> nExit = child.Wait(170s);
        EXPECT_TRUE(nExit.has_value()) << "the renderer did not end";
        if (nExit != 0 || !std::filesystem::exists(m_keep.Path() / "status"))
            return std::nullopt;
        return SRenderRun{std::stoi(ReadText(m_keep.Path() / "status")),
                          ReadText(m_keep.Path() / "stderr"), m_keep.Path() / "files"};
    }

    CTempDir m_mount;
    CTempDir m_keep;
};

constexpr const char* NO_MOUNT =
    "cannot mount a small file system here (unshare with user namespaces)";

// Every frame video file `path` holds, counted; -1 when it does not open.
int PlayableFrames(const std::filesystem::path& path) {
    cv::VideoCapture video(path.string(), cv::CAP_FFMPEG);
    if (!video.isOpened())
        return -1;
    int nFrames = 0;
    cv::Mat frame;
    while (video.read(frame) && frame.size() == cv::Size(480, 360))
        ++nFrames;
    return nFrames;
}

} // namespace

TEST_F(RenderOutputFault, AFullFileSystemStopsThePicturesWithAnErrorAndKeepsTheSavedOnesWhole) {
    const auto run = Render(false, {"--out", "@/frames", "--frames", "1000"});
    if (!run)
        GTEST_SKIP() << NO_MOUNT;
    EXPECT_EQ(run->nStatus, 1);
    EXPECT_NE(run->errors.find("No space left on device"), std::string::npos) << run->errors;
    const auto files = PngFiles(run->files / "frames");
    ASSERT_FALSE(files.empty());
    EXPECT_LT(files.size(), 1000u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%06zu.png", i);
        EXPECT_EQ(files[i].filename(), name);
        EXPECT_EQ(cv::imread(files[i].string()).size(), cv::Size(480, 360)) << files[i];
    }
    EXPECT_NE(run->errors.find(std::to_string(files.size()) + " frames before it are saved"),
              std::string::npos)
        << run->errors;
    // Nothing half-written is left behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run->files / "frames"),
                            std::filesystem::directory_iterator()),
              static_cast<long>(files.size()));
}

TEST_F(RenderOutputFault, AFullFileSystemEndsTheVideoWithAnErrorAndTheFileStillPlays) {
    for (const char* szName : {"clip.avi", "clip.mp4"}) {
        SCOPED_TRACE(szName);
        const auto run = Render(false, {"--out", std::string("@/") + szName, "--frames", "5000"});
        if (!run)
            GTEST_SKIP() << NO_MOUNT;
        EXPECT_EQ(run->nStatus, 1);
        EXPECT_NE(run->errors.find("file system is full"), std::string::npos) << run->errors;
        const int nFrames = PlayableFrames(run->files / szName);
        EXPECT_GT(nFrames, 0);
        EXPECT_NE(run->errors.find("keeps the " + std::to_string(nFrames) + " frames"),
                  std::string::npos)
            << run->errors;
        std::filesystem::remove_all(run->files);
    }
}

TEST_F(RenderOutputFault, AReadOnlyFileSystemIsRefusedAtOnceWithTheReason) {
    for (const char* szOut : {"@/frames", "@", "@/clip.avi"}) {
        SCOPED_TRACE(szOut);
        const auto run = Render(true, {"--out", szOut, "--frames", "3"});
        if (!run)
            GTEST_SKIP() << NO_MOUNT;
        EXPECT_EQ(run->nStatus, 1);
        EXPECT_NE(run->errors.find("Read-only file system"), std::string::npos) << run->errors;
        std::filesystem::remove_all(run->files);
    }
}

// The raw stream to a file that fills up: the renderer ends with the reason and an error status,
// and the file keeps whole frames only.
TEST_F(RenderOutputFault, AFullFileSystemEndsTheRawStreamWithAnErrorAndWholeFrames) {
    const auto run = Render(EMount::WRITABLE, {"--yuyv-out", "@/raw.yuv", "--frames", "100"});
    if (!run)
        GTEST_SKIP() << NO_MOUNT;
    EXPECT_EQ(run->nStatus, 1);
    EXPECT_NE(run->errors.find("No space left on device"), std::string::npos) << run->errors;
    const std::uintmax_t nBytes = std::filesystem::file_size(run->files / "raw.yuv");
    constexpr std::uintmax_t FRAME_BYTES = 640 * 480 * 2;
    EXPECT_GT(nBytes, 0u);
    EXPECT_EQ(nBytes % FRAME_BYTES, 0u) << "no frame cut short";
    EXPECT_NE(run->errors.find("keeps the " + std::to_string(nBytes / FRAME_BYTES) + " frames"),
              std::string::npos)
        << run->errors;
}

// A thumbnail that cannot be written leaves nothing: neither picture, nor one without the other.
TEST_F(RenderOutputFault, AThumbnailThatCannotBeWrittenLeavesNothingAndSaysWhich) {
    const auto run = Render(EMount::FULL, {"--thumbnail", "@/snow.bmp", "--frames", "2"});
    if (!run)
        GTEST_SKIP() << NO_MOUNT;
    EXPECT_EQ(run->nStatus, 1);
    EXPECT_NE(run->errors.find("snow.bmp': No space left on device"), std::string::npos)
        << run->errors;
    EXPECT_TRUE(std::filesystem::is_empty(run->files)) << "nothing left behind";
}
