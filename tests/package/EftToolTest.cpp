/*
 * Runs the effect package tool as a child process and checks it from the outside, by exit code,
 * printed text and the files it writes. The fixture keeps a temporary directory for the manifests,
 * pictures and packages of a test and a Run helper that starts the tool and waits for it. Tests
 * write their input there first, call Run, then read the results back, in one case through
 * CEffectFile instead of the tool's own dump. Successful commands must exit with 0 and refused
 * ones with 1, with the reason on standard error.
 */
#include "ChildProcess.h"
#include "ImageFiles.h"
#include "package/EffectFile.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

namespace mirava {
namespace {

using Json = nlohmann::ordered_json;

class EftToolTest : public ::testing::Test {
protected:
    std::string PathOf(const char* szName) const { return (m_dir.Path() / szName).string(); }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a later Run reads it. An existing file is overwritten, so loops can reuse one
    // name.
    void WriteText(const char* szName, const std::string& text) const {
        std::ofstream(PathOf(szName)) << text;
    }
    // A file that cannot be opened reads as empty instead of failing, and two missing files would
    // compare equal, so callers check the tool's exit code first.
    std::vector<char> ReadBytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs the tool: its exit code; its standard output and error when asked for.
    int Run(const std::vector<std::string>& args, std::string* pOutput = nullptr,
            std::string* pErrors = nullptr) const {
        std::vector<std::string> command{MIRAVA_EFT_EXE};
        command.insert(command.end(), args.begin(), args.end());
        // The child inherits this process's standard error, captured meanwhile.
        ::testing::internal::CaptureStderr();
        // Stays empty if the wait yields no exit code within 30 seconds.
        std::optional<int> code;
        {
            CChildProcess tool(command);
            code = tool.Wait(std::chrono::seconds(30));
            if (pOutput != nullptr)
                *pOutput = tool.Output();
        }
        // Fetched even when the caller passes no pErrors, because this call also ends the capture;
        // GoogleTest aborts if a second capture starts while one is open.
        const std::string errors = ::testing::internal::GetCapturedStderr();
        if (pErrors != nullptr)
            *pErrors = errors;
        // No exit code becomes -1, which is outside the 0 to 255 of a real exit status, so a hung
        // tool fails tests that expect 0 and tests that expect 1.
        return code.value_or(-1);
    }
    // Makes a picture 5 pixels wide and 12 high (cv::Mat takes rows first) of random bytes, 256
    // being an exclusive bound. Returns void because ASSERT_TRUE needs that; a failure leaves this
    // helper but does not stop the calling test.
    void SavePng(const char* szName) const {
        cv::Mat bgra(12, 5, CV_8UC4);
        cv::randu(bgra, 0, 256);
        ASSERT_TRUE(cv::imwrite(PathOf(szName), bgra));
    }

    CTempDir m_dir;
};

// Every key with a value of its own; the package is one Mirava applies (a rotation, which uses
// neither the picture nor the quads).
Json FullManifest() {
    // The round trip compares dumped text, and ordered_json keeps insertion order, so keys must be
    // added here in the order the tool prints them.
    Json manifest = Json::object();
    int nValue = -3;
    // Steps of 5 from -3 give type 2, filterSubtype 7, adjustSubtype 12 and so on up to
    // kernelDivisor 127. As no two scalars are equal, a build or dump that swaps two fields is
    // noticed. Inserting a key shifts the values of those after it.
    for (const char* szKey :
         {"type",         "filterSubtype",  "adjustSubtype", "anchorMode",  "coordMode", "width",
          "height",       "widthPercent",   "heightPercent", "playOnce",    "x",         "y",
          "blurStrength", "randomPosition", "quadScale",     "gridColumns", "gridRows",  "shiftRed",
          "shiftGreen",   "shiftBlue",      "brightness",    "saturation",  "contrast",  "rotation",
          "kernelOffset", "kernelDivisor"})
        manifest[szKey] = nValue += 5;
    manifest["frameDurations"] = {100, 200, 100};
    manifest["quads"] = {{1, 2, 3, 4, 5, 6, 7, 8}, {-1, -2, -3, -4, -5, -6, -7, -8}};
    // Has two entries like quads, since the tool refuses lists of different lengths.
    manifest["quadsRelative"] = {{10, 20, 30, 40, 50, 60, 70, 80}, {0, 0, 0, 0, 9, 9, 9, 9}};
    manifest["kernel3"] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    Json kernel5 = Json::array();
    for (int i = 0; i < 25; ++i)
        kernel5.push_back(i - 12);
    manifest["kernel5"] = kernel5;
    manifest["faceBox"] = {3, 4, 50, 60};
    // Braces become a JSON object only when every element is a two-element list starting with a
    // string, so these two plain strings make an array.
    manifest["strings"] = {"Party hat", "second text"};
    manifest["image"] = "strip.png";
    return manifest;
}

TEST_F(EftToolTest, BuildThenDumpRoundTrips) {
    SavePng("strip.png");
    const Json manifest = FullManifest();
    WriteText("hat.json", manifest.dump(2));
    ASSERT_EQ(Run({"build", PathOf("hat.json"), "-o", PathOf("hat.eft")}), 0);

    std::string output;
    ASSERT_EQ(
        Run({"dump", "--json", PathOf("hat.eft"), "--image-out", PathOf("strip-out.png")}, &output),
        0);
    Json dumped = Json::parse(output);
    EXPECT_EQ(dumped["image"], PathOf("strip-out.png"));
    // Equal bytes, not just equal pixels: the PNG must come through without being encoded again.
    EXPECT_EQ(ReadBytes(PathOf("strip-out.png")), ReadBytes(PathOf("strip.png")));
    // Dump names the file it wrote the picture to, so the original name is put back before
    // comparing. Assigning to an existing key keeps its place in the order.
    dumped["image"] = "strip.png";
    EXPECT_EQ(Json(dumped).dump(), Json(manifest).dump()) << output;

    // What dump printed builds the same package again.
    WriteText("again.json", output);
    ASSERT_EQ(Run({"build", PathOf("again.json"), "-o", PathOf("again.eft")}), 0);
    // The two manifests name different picture files, so equality also requires that the picture's
    // path leaves no trace in the package.
    EXPECT_EQ(ReadBytes(PathOf("again.eft")), ReadBytes(PathOf("hat.eft")));

    // The readable dump names every field, reserved ones included.
    ASSERT_EQ(Run({"dump", PathOf("hat.eft")}, &output), 0);
    // The size of the PNG depends on its random pixels, so imageSize is matched without a value.
    // The others end in a newline to pin the whole value: "quadCount: 2" alone would also match
    // 20. faceBoxSize 16 is four integers of 4 bytes.
    for (const char* szLine :
         {"imageSize: ", "faceBoxSize: 16\n", "quadCount: 2\n", "frameDurations: [100,200,100]\n",
          "reserved5: 0\n", "strings: [\"Party hat\",\"second text\"]\n"})
        EXPECT_NE(output.find(szLine), std::string::npos) << szLine;
}

TEST_F(EftToolTest, MissingKeysAreZeroAndAFilterNeedsNoPicture) {
    WriteText("blur.json", R"({"type": 2, "filterSubtype": 4})");
    ASSERT_EQ(Run({"build", PathOf("blur.json"), "-o", PathOf("blur.eft")}), 0);
    CEffectFile reader;
    ASSERT_TRUE(reader.Open(PathOf("blur.eft"), true));
    const EffectDescriptor* d = reader.GetDescriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, 2);
    EXPECT_EQ(d->filterSubtype, 4);
    EXPECT_EQ(d->width, 0);
    EXPECT_EQ(d->imageSize, 0);
    EXPECT_EQ(d->firstString, nullptr);
    // With no picture the package is just its 4096-byte header.
    EXPECT_EQ(ReadBytes(PathOf("blur.eft")).size(), 4096u);
}

TEST_F(EftToolTest, BadManifestsNameTheirFault) {
    SavePng("strip.png");
    WriteText("text.png", "not a picture");
    // Opening a FIFO for reading blocks until a writer opens it, and none does here; a tool that
    // tried would run into Run's time limit.
    ASSERT_EQ(mkfifo(PathOf("pipe.png").c_str(), 0600), 0);
    // Messages are fragments looked up in standard error. 2147483648 is one above the largest
    // 32-bit signed integer. 2147483647 percent of 480 is 10307921505.6, reported without its
    // fraction; it exceeds 32 bits, so the message would show a wrong number if the product
    // wrapped. The size cases name the real strip.png, so the picture is not what is wrong with
    // them.
    const struct {
        const char* szManifest;
        const char* szMessage;
    } cases[] = {
        {R"({"type": 1, "colour": 3})", "\"colour\": unknown key"},
        {R"({"width": "90"})", "\"width\": expected an integer"},
        {R"({"height": 1.5})", "\"height\": expected an integer"},
        {R"({"x": 2147483648})", "\"x\": does not fit a 32-bit signed integer"},
        {R"({"frameDurations": 100})", "\"frameDurations\": expected a list"},
        {R"({"kernel5": [1, 2, 3]})", "\"kernel5\": expected 25 integers"},
        {R"({"quads": [[1, 2, 3, 4, 5, 6, 7]]})", "\"quads\": expected 8 integers"},
        {R"({"quads": [[1,2,3,4,5,6,7,8]], "quadsRelative": [[1,2,3,4,5,6,7,8],[1,2,3,4,5,6,7,8]]})",
         "\"quadsRelative\": must hold as many quads"},
        {R"({"faceBox": [1, 2]})", "\"faceBox\": expected 4 integers"},
        {R"({"strings": ["a", 2]})", "\"strings\": expected a list of texts"},
        {R"({"image": "absent.png"})", "\"image\": cannot read"},
        {R"({"image": "pipe.png"})", "pipe.png: a named pipe, not a file"},
        {R"({"image": "text.png"})", "\"image\": text.png is not a readable PNG"},
        {R"([1, 2])", "must be a JSON object"},
        {R"({"type": )", "not valid JSON"},
        {R"({"type": 2, "filterSubtype": 99})", "filterSubtype 99 is no distortion (0 to 8)"},
        {R"({"type": 5, "adjustSubtype": -1})",
         "adjustSubtype -1 is no colour filter (0 to 15, but 6)"},
        {R"({"type": 42})", "type 42 is no kind of effect (0 to 7)"},
        {R"({"type": 1, "coordMode": 1, "widthPercent": 2147483647, "heightPercent": 10,
             "frameDurations": [100], "image": "strip.png"})",
         "widthPercent 2147483647 makes it 10307921505 pixels wide, more than the 8192"},
        {R"({"type": 1, "width": -5, "height": 10, "frameDurations": [100], "image": "strip.png"})",
         "width -5: a size cannot be negative"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szManifest);
        WriteText("bad.json", test.szManifest);
        std::string errors;
        EXPECT_EQ(Run({"build", PathOf("bad.json"), "-o", PathOf("bad.eft")}, nullptr, &errors), 1);
        EXPECT_NE(errors.find(test.szMessage), std::string::npos) << errors;
        // The cases share one output name, so a file left by one case would make the later ones
        // fail too.
        EXPECT_FALSE(std::filesystem::exists(PathOf("bad.eft")));
    }
    // More lists or texts than the header area holds: refused saying so, nothing left behind.
    Json durations = Json::object();
    // 1000 durations of 4 bytes are 4000, and the reported 4292 leaves 292 for the fixed part of
    // the header. The text case agrees: 4096 less 292 is the 3804 left, and 5000 characters plus 8
    // more bytes make 5008.
    durations["frameDurations"] = std::vector<int>(1000, 40);
    Json texts = {{"type", 5}, {"strings", {std::string(5000, 'x')}}};
    for (const auto& [manifest, szMessage] :
         {std::pair{durations, "\"frameDurations\": 1000 frame durations and 0 quads take 4292 "
                               "bytes, more than the 4096-byte header holds"},
          std::pair{texts, "\"strings\": the texts take 5008 bytes with their lengths, but the "
                           "4096-byte header has 3804 left for them"}}) {
        WriteText("big.json", manifest.dump());
        std::string errors;
        EXPECT_EQ(Run({"build", PathOf("big.json"), "-o", PathOf("big.eft")}, nullptr, &errors), 1);
        EXPECT_NE(errors.find(szMessage), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(PathOf("big.eft")));
        EXPECT_FALSE(std::filesystem::exists(PathOf("big.eft.partial")));
    }
}

// What is no package fails with its reason; a FIFO (a writer may never come) fails at once, as
// a manifest that is one does.
TEST_F(EftToolTest, DumpOfABrokenPackageFails) {
    // Starts with the letters EFT, so those alone must not be enough to be taken for a package.
    WriteText("broken.eft", "EFT  not a package");
    ASSERT_EQ(mkfifo(PathOf("pipe.eft").c_str(), 0600), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"broken.eft", "broken.eft: not an effect package"},
        {"absent.eft", "absent.eft: no such file"},
        {"pipe.eft", "pipe.eft: a named pipe, not a file"},
    };
    for (const auto& [szName, szMessage] : cases) {
        SCOPED_TRACE(szName);
        std::string errors;
        EXPECT_EQ(Run({"dump", PathOf(szName)}, nullptr, &errors), 1);
        EXPECT_NE(errors.find(szMessage), std::string::npos) << errors;
    }
    std::string errors;
    // Here the FIFO stands in the manifest's place, so build has to refuse it before reading any
    // JSON.
    EXPECT_EQ(Run({"build", PathOf("pipe.eft"), "-o", PathOf("out.eft")}, nullptr, &errors), 1);
    EXPECT_NE(errors.find("pipe.eft: a named pipe, not a file"), std::string::npos) << errors;
    EXPECT_EQ(Run({"frobnicate"}), 1);
    EXPECT_EQ(Run({"--help"}), 0);
}

} // namespace
} // namespace mirava
