#pragma once

#include "effects/PersonSegmenter.h"
#include "effects/base/PersonMask.h"
#include "platform/DataFolders.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mirava {

// The networks Mirava knows by file name, with their input sizes. SEGMENTATION_MODEL_NAME is the
// one the build converts and installs into models/.
struct SSegmentationModel {
    const char* szName; // the file is <name>.onnx
    int nInputWidth;
    int nInputHeight;
};
inline constexpr SSegmentationModel SEGMENTATION_MODELS[] = {
    {"selfie_segmentation", 256, 256},
    {"selfie_segmentation_landscape", 256, 144},
};
inline constexpr const char* SEGMENTATION_MODEL_NAME = "selfie_segmentation_landscape";
inline constexpr const char* SEGMENTATION_MODEL_FOLDER = "models";

// The input size of the known network named `szName`; none for another name.
std::optional<cv::Size> SegmentationInputSize(const std::string& name);

// Where the installed network lies: models/<SEGMENTATION_MODEL_NAME>.onnx in the first of
// `folders` (beside the program first) that has it. None, with `error` saying what is missing,
// every place looked in and where the README explains it, when none has it.
std::optional<std::filesystem::path> FindSegmentationModel(const CDataFolders& folders,
                                                           std::string& error);

// How the masks of each background effect are made. One thread at a time: the one that builds
// the effects.
class CPersonSegmentation final : public IPersonSegmentation {
public:
    // A new segmenter, or null with `error` saying why.
    using SegmenterMaker = std::function<std::unique_ptr<IPersonSegmenter>(std::string& error)>;
    enum class ERunning {
        OWN_THREAD, // each effect's segmenter runs on a thread of its own
        IMMEDIATE,  // within the render pass that hands over the frame (offline rendering)
    };

    CPersonSegmentation(SegmenterMaker makeSegmenter, ERunning eRunning);
    // The installed network (FindSegmentationModel).
    static std::unique_ptr<CPersonSegmentation> ForInstalledModel(ERunning eRunning);

    // Makes a segmenter each time; when it cannot, says why the first time only.
    std::unique_ptr<IPersonMaskRunner> MakeRunner(IEffectNotifier& notifier) override;

private:
    SegmenterMaker m_makeSegmenter;
    const ERunning m_eRunning;
    bool m_bToldProblem = false;
};

} // namespace mirava
