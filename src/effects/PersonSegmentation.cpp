/*
 * Finds the installed segmentation network, loads it and hands it to a new runner on each request.
 * MakeRunner calls the stored maker, and the mode given at construction decides which kind of
 * runner takes ownership of the segmenter. A failure travels as a null pointer with its reason in
 * `error`, which MakeRunner reports.
 */
#include "effects/PersonSegmentation.h"

#include "effects/MaskRunner.h"
#include "effects/base/EffectNotifier.h"

#include <iostream>

namespace mirava {

std::optional<cv::Size> SegmentationInputSize(const std::string& name) {
    // The name must match exactly, upper and lower case included.
    for (const SSegmentationModel& model : SEGMENTATION_MODELS)
        if (name == model.szName)
            return cv::Size(model.nInputWidth, model.nInputHeight);
    return std::nullopt;
}

std::optional<std::filesystem::path> FindSegmentationModel(const CDataFolders& folders,
                                                           std::string& error) {
    const std::string file = std::string(SEGMENTATION_MODEL_NAME) + ".onnx";
    std::string places;
    for (const std::filesystem::path& folder : folders.Candidates(SEGMENTATION_MODEL_FOLDER)) {
        std::error_code ec;
        // The error_code overload does not throw, so a folder that cannot be examined counts as
        // one without the file.
        if (std::filesystem::is_regular_file(folder / file, ec))
            return folder / file;
        places += (places.empty() ? "" : ", ") + folder.string();
    }
    error = "Background effects need the person-segmentation model " + file +
            ", found in none of " + places +
            ". Run scripts/install-deps.sh and build again (README, \"Background effects\").";
    return std::nullopt;
}

CPersonSegmentation::CPersonSegmentation(SegmenterMaker makeSegmenter, ERunning eRunning)
    : m_makeSegmenter(std::move(makeSegmenter)), m_eRunning(eRunning) {
}

std::unique_ptr<CPersonSegmentation> CPersonSegmentation::ForInstalledModel(ERunning eRunning) {
    // The lambda runs at each MakeRunner call, not here, so the folders are searched anew each
    // time and a model installed meanwhile is found.
    return std::make_unique<CPersonSegmentation>(
        [](std::string& error) -> std::unique_ptr<IPersonSegmenter> {
            const std::optional<std::filesystem::path> model =
                FindSegmentationModel(CDataFolders::ForThisProgram(), error);
            if (!model)
                return nullptr;
            // The size can be dereferenced unchecked because SEGMENTATION_MODEL_NAME is in the
            // table of known models; a new name must be added there too.
            std::unique_ptr<IPersonSegmenter> pSegmenter = CModelSegmenter::Load(
                *model, *SegmentationInputSize(SEGMENTATION_MODEL_NAME), error);
            if (!pSegmenter)
                error = "Background effects are unavailable: " + error +
                        ". Run scripts/install-deps.sh and build again (README, \"Background "
                        "effects\").";
            return pSegmenter;
        },
        eRunning);
}

std::unique_ptr<IPersonMaskRunner> CPersonSegmentation::MakeRunner(IEffectNotifier& notifier) {
    std::string error;
    std::unique_ptr<IPersonSegmenter> pSegmenter = m_makeSegmenter(error);
    if (!pSegmenter) {
        // The flag is never reset, so later failures of this object return null silently, even if
        // their reason differs.
        if (!m_bToldProblem) {
            m_bToldProblem = true;
            std::cerr << "mirava: " << error << "\n";
            notifier.PostProblem(error);
        }
        return nullptr;
    }
    if (m_eRunning == ERunning::IMMEDIATE)
        return std::make_unique<CImmediateMaskRunner>(std::move(pSegmenter));
    return std::make_unique<CBackgroundMaskRunner>(std::move(pSegmenter));
}

} // namespace mirava
