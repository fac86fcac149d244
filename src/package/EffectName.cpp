/*
 * Picks a display name for a package by opening it and taking its first string, and falls back to
 * the file name when that yields nothing.
 */
#include "package/EffectName.h"

#include "package/EffectFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace mirava {

namespace {

std::string NameFromFile(const std::filesystem::path& path) {
    std::string name = path.stem().string();
    std::replace(name.begin(), name.end(), '-', ' ');
    std::replace(name.begin(), name.end(), '_', ' ');
    // toupper takes an unsigned char value; a plain char may be negative, which is outside its
    // range.
    if (!name.empty())
        name.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(name.front())));
    return name;
}

} // namespace

std::string ReadEffectName(const std::string& packagePath) {
    // A missing package is named without a try, so that listing it logs nothing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(packagePath, ec)) {
        CEffectFile package;
        if (package.Open(packagePath, true)) {
            const char* szFirst = package.GetNextString();
            // The return copies the text into a std::string before package, which owns it, is
            // destroyed.
            if (szFirst != nullptr && *szFirst != '\0')
                return szFirst;
        }
    }
    return NameFromFile(packagePath);
}

} // namespace mirava
