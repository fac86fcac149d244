// mirava-render as it runs for a user whose person-segmentation model is missing or damaged: a
// copy of the program alone in a folder, with nothing in models/ beside it and no data folders,
// then with a damaged model there. A background package of the library is refused with one
// message that names the model and where the README explains it, the program ends normally,
// and the library's other effects still apply.

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "effects/PersonSegmentation.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

const fs::path EFFECTS = fs::path(MIRAVA_LIBRARY_DIR) / "Effects";
const std::string MODEL_FILE = std::string(mirava::SEGMENTATION_MODEL_NAME) + ".onnx";

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The built model cut short, or bytes that are no network when it was never built.
std::string DamagedModel() {
    std::ifstream in(fs::path(MIRAVA_MODELS_DIR) / MODEL_FILE, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return bytes.empty() ? std::string(3000, '\x8f') : bytes.substr(0, bytes.size() / 2);
}

class CLoneRender {
public:
    CLoneRender() {
        fs::create_directories(m_dir.Path() / "bin");
        fs::create_directories(m_dir.Path() / "data");
        fs::copy_file(MIRAVA_RENDER_EXE, Program());
    }
    fs::path Program() const { return m_dir.Path() / "bin" / "mirava-render"; }
    fs::path ModelsDir() const { return m_dir.Path() / "bin" / "models"; }

    // Applies the package to three frames of the test pattern; the exit code and everything
    // the program wrote.
    std::pair<std::optional<int>, std::string> Apply(const fs::path& package) const {
        const std::string data = (m_dir.Path() / "data").string();
        CChildProcess render({"/usr/bin/env", "XDG_DATA_HOME=" + data, "XDG_DATA_DIRS=" + data,
                              Program().string(), "--effect", package.string(), "--frames", "3",
                              "--out", (m_dir.Path() / "out").string()},
                             CChildProcess::EErrors::IN_OUTPUT);
        const std::optional<int> code = render.Wait(60s);
        return {code, render.Output()};
    }

private:
    CTempDir m_dir;
};

} // namespace

TEST(BackgroundWithoutModel, SaysOnceWhatIsMissingAndWhereToReadAboutIt) {
    const CLoneRender render;
    const auto [code, output] = render.Apply(EFFECTS / "Backgrounds" / "blur-strong.eft");
    EXPECT_EQ(code, 1) << output;
    EXPECT_EQ(Occurrences(output, "person-segmentation model " + MODEL_FILE), 1U) << output;
    EXPECT_EQ(Occurrences(output, render.ModelsDir().string()), 1U) << output;
    EXPECT_NE(output.find("README, \"Background effects\""), std::string::npos) << output;

    const auto [filterCode, filterOutput] = render.Apply(EFFECTS / "Filters" / "sepia.eft");
    EXPECT_EQ(filterCode, 0) << filterOutput;
}

TEST(BackgroundWithoutModel, ADamagedModelIsRefusedWithAReason) {
    const CLoneRender render;
    fs::create_directories(render.ModelsDir());
    for (const std::string& bytes : {std::string(), DamagedModel()}) {
        std::ofstream(render.ModelsDir() / MODEL_FILE, std::ios::binary | std::ios::trunc) << bytes;
        const auto [code, output] = render.Apply(EFFECTS / "Backgrounds" / "grey-world.eft");
        EXPECT_EQ(code, 1) << "an error, not a crash: " << output;
        EXPECT_EQ(Occurrences(output, "cannot use the person-segmentation model " +
                                          (render.ModelsDir() / MODEL_FILE).string()),
                  1U)
            << output;
        EXPECT_NE(output.find("README, \"Background effects\""), std::string::npos) << output;
    }
}
