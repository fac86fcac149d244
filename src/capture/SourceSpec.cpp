/*
 * Turns a source value into a pattern, camera or file spec; a value without the camera prefix is
 * taken as a path, without looking at the disk.
 */
#include "capture/SourceSpec.h"

#include <charconv>

namespace mirava {

std::optional<SSourceSpec> ParseSourceSpec(const std::string& szValue) {
    if (szValue.empty())
        return std::nullopt;
    if (szValue == PATTERN_SOURCE)
        return SSourceSpec{};
    const std::string szPrefix = CAMERA_SOURCE_PREFIX;
    if (szValue.rfind(szPrefix, 0) != 0)
        return SSourceSpec{SSourceSpec::EKind::FILE, 0, szValue};
    const char* pFirst = szValue.data() + szPrefix.size();
    const char* pLast = szValue.data() + szValue.size();
    int nCamera = -1;
    const auto [pEnd, error] = std::from_chars(pFirst, pLast, nCamera);
    // Refuses a missing or overflowing number, trailing characters and negatives, rather than
    // treating the value as a file.
    if (error != std::errc() || pEnd != pLast || nCamera < 0)
        return std::nullopt;
    return SSourceSpec{SSourceSpec::EKind::CAMERA, nCamera, {}};
}

} // namespace mirava
