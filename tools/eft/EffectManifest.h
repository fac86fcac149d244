#pragma once

#include "package/EffectFile.h"

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirava {

// The JSON form of an effect package that effect authors write: the descriptor's field names as
// keys, plus "image" (a PNG path, relative to the manifest) and "strings".

// Fills `package` for writing from `manifest`. A missing key leaves 0 or empty; an unknown key,
// a value of the wrong type or length, texts or lists that do not fit the header, or an image
// that is not a readable PNG is an error whose message names the key, and so is a package that
// Mirava would refuse to apply (CheckPackage, for the working frame). False with `error` set on
// failure.
bool ManifestToPackage(const nlohmann::ordered_json& manifest, const std::filesystem::path& baseDir,
                       CEffectFile& package, std::string& error);

// The manifest of a read package (every key the manifest knows except "image"); "faceBox" only
// when the package has one.
nlohmann::ordered_json PackageToManifest(const EffectDescriptor& descriptor, bool bHasFaceBox,
                                         const std::vector<std::string>& strings);

} // namespace mirava
