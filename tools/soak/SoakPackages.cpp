/*
 * Makes and finds the effect packages that the churn applies. A table pairs each file name with a
 * function that fills in the fields of a package; the two generated families, distortions and
 * filters, are appended to it, and every entry is then written through the same short open, write
 * and close sequence. Pictures are drawn in memory, so the generated set needs no image files.
 * Packages from a folder are only listed, not opened.
 */
#include "SoakPackages.h"

#include "package/EffectFile.h"

#include <algorithm>
#include <functional>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

using FillFields = std::function<void(CEffectFile&)>;

// A strip of `nFrames` frames of nWidth x nHeight, each a soft disc of its own colour, as PNG.
std::vector<std::uint8_t> DiscStrip(int nWidth, int nHeight, int nFrames) {
    // The frames are stacked downwards in one image: four frames of 100 x 100 give a strip 400
    // pixels high, with disc centres at y = 50, 150, 250 and 350. The strip starts fully
    // transparent.
    cv::Mat strip(nHeight * nFrames, nWidth, CV_8UC4, cv::Scalar::all(0));
    for (int i = 0; i < nFrames; ++i) {
        const cv::Point centre(nWidth / 2, nHeight * i + nHeight / 2);
        // The products wrap at 256 to stay within a byte. Frame 2 gets 120, 200 and 255 - 140 =
        // 115 in OpenCV's blue, green, red order, fully opaque.
        const cv::Scalar colour(60 * i % 256, 200, 255 - 70 * i % 256, 255);
        cv::ellipse(strip, centre, cv::Size(nWidth / 2 - 2, nHeight / 2 - 2), 0, 0, 360, colour,
                    cv::FILLED, cv::LINE_AA);
    }
    // The blur runs over all four channels, so the alpha edge becomes soft as well.
    cv::GaussianBlur(strip, strip, cv::Size(5, 5), 0);
    std::vector<std::uint8_t> png;
    cv::imencode(".png", strip, png);
    return png;
}

bool WritePackage(const std::filesystem::path& path, const FillFields& fill) {
    CEffectFile writer;
    fill(writer);
    // The fields are filled in before the file is opened, and the first step that fails skips the
    // rest. Close counts too, so a package is good only once it has been closed without error.
    return writer.Open(path.string(), false) && writer.WriteData() && writer.Close();
}

// A picture-carrying package: nFrames frames of nWidth x nHeight at (x, y).
FillFields Picture(int nType, int nWidth, int nHeight, int nFrames, int nFrameMs,
                   bool bPlayOnce = false) {
    // Captured by value, because the function runs long after these parameters are gone. The strip
    // is drawn only when the package is written.
    return [=](CEffectFile& writer) {
        EffectDescriptor& d = writer.Fields();
        d.type = nType;
        d.width = nWidth;
        d.height = nHeight;
        d.x = 40;
        d.y = 30;
        d.playOnce = bPlayOnce ? 1 : 0;
        // One duration per frame, matching the frames in the strip: the play-once overlay lasts 5
        // x 80 = 400 ms.
        writer.SetFrameDurations(std::vector<std::int32_t>(nFrames, nFrameMs));
        writer.SetImage(DiscStrip(nWidth, nHeight, nFrames));
    };
}

// Every subtype gets the same full set of parameters, so one function serves both families; only
// the subtype field differs, chosen by the type.
FillFields Filter(int nType, int nSubtype) {
    return [=](CEffectFile& writer) {
        EffectDescriptor& d = writer.Fields();
        d.type = nType;
        (nType == 2 ? d.filterSubtype : d.adjustSubtype) = nSubtype;
        d.gridColumns = 4;
        d.gridRows = 3;
        d.rotation = 15;
        d.shiftRed = 30;
        d.shiftBlue = -20;
        d.brightness = 10;
        d.contrast = 20;
        d.saturation = 30;
        std::fill(std::begin(d.kernel3), std::end(d.kernel3), 1);
        std::fill(std::begin(d.kernel5), std::end(d.kernel5), 1);
        // The divisor equals the sum of the ones in a 3 x 3 kernel (9) or a 5 x 5 kernel (25),
        // which makes the kernel a plain average.
        d.kernelDivisor = nSubtype == 8 ? 9 : 25;
        writer.SetQuads({{60, 40, 420, 60, 400, 320, 80, 300}}, {{0, 0, 0, 0, 0, 0, 0, 0}});
    };
}

} // namespace

std::vector<std::string> WriteSoakPackages(const std::filesystem::path& dir) {
    std::vector<std::pair<std::string, FillFields>> packages = {
        {"overlay-still", Picture(1, 120, 90, 1, 100)},
        {"overlay-loop", Picture(1, 100, 100, 4, 120)},
        {"overlay-once", Picture(1, 80, 80, 5, 80, true)},
        {"overlay-relative",
         [](CEffectFile& writer) {
             Picture(1, 96, 72, 2, 200)(writer);
             EffectDescriptor& d = writer.Fields();
             d.coordMode = 1;
             d.widthPercent = 40;
             d.heightPercent = 30;
             d.randomPosition = 1;
         }},
        {"scene-warp",
         [](CEffectFile& writer) {
             Picture(6, 240, 180, 1, 100)(writer);
             writer.SetQuads({{20, 20, 200, 30, 190, 150, 30, 160}}, {{0, 0, 0, 0, 0, 0, 0, 0}});
         }},
        {"face-mask", Picture(0, 60, 60, 2, 150)},
        {"face-hat",
         [](CEffectFile& writer) {
             Picture(3, 80, 60, 1, 100)(writer);
             writer.Fields().anchorMode = 7;
         }},
        {"face-glasses",
         [](CEffectFile& writer) {
             Picture(4, 100, 100, 1, 100)(writer);
             writer.Fields().anchorMode = 8;
             writer.SetFaceBox({20, 25, 60, 60});
         }},
    };
    // Nine distortions and thirteen filters join the eight entries above, 30 packages in all. The
    // number in the name keeps the paths distinct.
    for (int nSubtype = 0; nSubtype <= 8; ++nSubtype)
        packages.emplace_back("distortion-" + std::to_string(nSubtype), Filter(2, nSubtype));
    for (int nSubtype = 0; nSubtype <= 13; ++nSubtype)
        if (nSubtype != 6) // the subtype that builds nothing
            packages.emplace_back("filter-" + std::to_string(nSubtype), Filter(5, nSubtype));

    std::vector<std::string> paths;
    for (const auto& [name, fill] : packages) {
        const std::filesystem::path path = dir / (name + ".eft");
        // One failure gives up the whole set, so a caller never soaks with some kinds silently
        // absent.
        if (!WritePackage(path, fill))
            return {};
        paths.push_back(path.string());
    }
    return paths;
}

std::vector<std::string> FindPackages(const std::filesystem::path& dir) {
    std::vector<std::string> paths;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".eft")
            paths.push_back(it->path().string());
    // Directory order is unspecified, and the churn picks packages by index, so sorting is what
    // lets a seed pick the same packages again.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace mirava
