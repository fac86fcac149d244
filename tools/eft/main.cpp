// mirava-eft: shows what an effect package holds and builds packages from a JSON manifest.

#include "EffectManifest.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace mirava;

namespace {

constexpr const char* USAGE =
    "usage: mirava-eft dump [--json] [--image-out PICTURE.png] FILE.eft\n"
    "       mirava-eft build MANIFEST.json -o FILE.eft\n"
    "\n"
    "dump   prints every field of the package; --json prints the manifest that builds it again,\n"
    "       with \"image\" set to PICTURE.png when --image-out saves the picture there.\n"
    "build  writes a package from a manifest: the descriptor's field names as keys, \"image\"\n"
    "       (a PNG path relative to the manifest) and \"strings\"; a missing key is 0 or empty.\n";

// A manifest describes one package, whose header holds 4096 bytes: far beyond any real one.
constexpr std::size_t MANIFEST_MAX_SIZE = std::size_t{1} << 20;

// The returned 1 is the exit status, so a caller can write "return Fail(...)" and main passes it
// on.
int Fail(const std::string& message) {
    std::cerr << "mirava-eft: " << message << "\n";
    return 1;
}

// Gathers the descriptor and the strings into one manifest, saves the picture if asked, then
// prints that manifest as JSON or as lines.
int Dump(const std::vector<std::string>& args) {
    bool bJson = false;
    std::string imageOut;
    std::string path;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An --image-out with nothing after it matches neither named branch, nor the path branch
        // because of its dashes, so it ends in the message about an unexpected argument, as does a
        // second path.
        if (args[i] == "--json")
            bJson = true;
        else if (args[i] == "--image-out" && i + 1 < args.size())
            imageOut = args[++i];
        else if (path.empty() && args[i].rfind("--", 0) != 0)
            path = args[i];
        else
            return Fail("dump: unexpected argument '" + args[i] + "'\n" + USAGE);
    }
    if (path.empty())
        return Fail(std::string("dump: no package given\n") + USAGE);

    CEffectFile package;
    if (!package.Open(path, true))
        return Fail("cannot read the package " + path + ": " +
                    (package.GetError() == BINFILE_FORMAT_INCORRECT ? "not an effect package"
                                                                    : package.GetProblem()));
    const EffectDescriptor* pDescriptor = package.GetDescriptor();
    if (pDescriptor == nullptr)
        return Fail("cannot read the picture of " + path);
    std::vector<std::string> strings;
    // The first string comes with the descriptor and the rest from GetNextString, one per call; a
    // null pointer ends the list, also when there is no first string.
    for (const char* szText = pDescriptor->firstString; szText != nullptr;
         szText = package.GetNextString())
        strings.emplace_back(szText);

    nlohmann::ordered_json manifest =
        PackageToManifest(*pDescriptor, package.GetFaceBoxSize() > 0, strings);
    if (!imageOut.empty()) {
        std::ofstream out(imageOut, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pDescriptor->imageData), pDescriptor->imageSize);
        // A stream that could not be opened or written stays in its failed state, so this one test
        // after the flush covers opening, writing and the bytes still buffered.
        if (!out.flush())
            return Fail("cannot write " + imageOut);
        manifest["image"] = imageOut;
    }
    if (bJson) {
        std::cout << manifest.dump(2) << "\n";
        return 0;
    }
    // Readable form: the header's data-area values, then every descriptor field.
    std::cout << "dataOffset: " << package.GetDataOffset() << "\n"
              << "imageSize: " << pDescriptor->imageSize << "\n"
              << "faceBoxSize: " << package.GetFaceBoxSize() << "\n"
              << "frameCount: " << pDescriptor->frameCount << "\n"
              << "quadCount: " << pDescriptor->quadCount << "\n";
    // These fields are added after the --json branch has returned, so this loop changes the
    // readable form alone.
    const std::pair<const char*, std::int32_t> reserved[] = {{"reserved1", pDescriptor->reserved1},
                                                             {"reserved3", pDescriptor->reserved3},
                                                             {"reserved4", pDescriptor->reserved4},
                                                             {"reserved5", pDescriptor->reserved5}};
    for (const auto& [szKey, nValue] : reserved)
        manifest[szKey] = nValue;
    // dump() without an indent keeps a value on one line, with line breaks inside strings escaped,
    // so a field takes one line.
    for (const auto& item : manifest.items())
        std::cout << item.key() << ": " << item.value().dump() << "\n";
    return 0;
}

int Build(const std::vector<std::string>& args) {
    if (args.size() != 3 || args[1] != "-o")
        return Fail(std::string("build: expected MANIFEST.json -o FILE.eft\n") + USAGE);
    const std::filesystem::path manifestPath = args[0];
    const std::string& outPath = args[2];

    std::vector<std::uint8_t> text;
    std::string problem;
    if (!ReadRegularFile(manifestPath.string(), MANIFEST_MAX_SIZE, text, problem))
        return Fail("cannot read " + manifestPath.string() + ": " + problem);
    nlohmann::ordered_json manifest;
    try {
        manifest = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return Fail(manifestPath.string() + ": not valid JSON: " + e.what());
    }
    CEffectFile package;
    std::string error;
    if (!ManifestToPackage(manifest, manifestPath.parent_path(), package, error))
        return Fail(manifestPath.string() + ": " + error);

    // Written beside the target and renamed, so a failed build never leaves half a package.
    const std::string partialPath = outPath + ".partial";
    // The chain stops at the first step that fails; Close counts as a step, since written data can
    // fail as late as the close.
    const bool bWritten =
        package.Open(partialPath, false) && package.WriteData() && package.Close();
    // Kept at once, because the removal and the building of the message below may change errno.
    const int nError = errno;
    std::error_code ec;
    if (!bWritten) {
        // The error code is ignored: there may be no partial file to remove when Open itself
        // failed.
        std::filesystem::remove(partialPath, ec);
        return Fail("cannot write " + outPath + ": " + std::strerror(nError));
    }
    // Both names lie in the same folder, so the rename replaces an older package in one step and
    // the target does not show partial content.
    std::filesystem::rename(partialPath, outPath, ec);
    if (ec) {
        std::filesystem::remove(partialPath, ec);
        return Fail("cannot write " + outPath);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // What the steps do not handle themselves (no memory, say) ends the program with a message.
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        // No arguments at all prints the same text as --help but exits with 1, so a script notices
        // the missing command.
        if (args.empty() || args[0] == "--help" || args[0] == "-h") {
            std::cout << USAGE;
            return args.empty() ? 1 : 0;
        }
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (args[0] == "dump")
            return Dump(rest);
        if (args[0] == "build")
            return Build(rest);
        return Fail("unknown command '" + args[0] + "'\n" + USAGE);
    } catch (const std::exception& e) {
        // Prints what() as it is, without the std::string that Fail takes, so no string has to be
        // allocated after memory ran out.
        std::fprintf(stderr, "mirava-eft: %s\n", e.what());
        return 1;
    }
}
