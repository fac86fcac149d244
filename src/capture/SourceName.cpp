/*
 * Sorts a command-line value into pattern, camera or file, trying the fixed forms first, so that
 * whatever lacks the camera prefix counts as a path, unchecked.
 */
#include "capture/SourceName.h"

#include <charconv>

namespace mirava {

std::optional<SSourceName> ParseSourceName(const std::string& value) {
    if (value.empty())
        return std::nullopt;
    if (value == PATTERN_SOURCE)
        return SSourceName{};
    const std::string prefix = CAMERA_SOURCE_PREFIX;
    if (value.rfind(prefix, 0) != 0)
        return SSourceName{SSourceName::EKind::FILE, 0, value};
    const char* pFirst = value.data() + prefix.size();
    const char* pLast = value.data() + value.size();
    int nCamera = -1;
    const auto [pEnd, error] = std::from_chars(pFirst, pLast, nCamera);
    // The whole rest must be a number that fits an int: "cam:2" passes, "cam:2x" and "cam:-1" do
    // not.
    if (error != std::errc() || pEnd != pLast || nCamera < 0)
        return std::nullopt;
    return SSourceName{SSourceName::EKind::CAMERA, nCamera, {}};
}

} // namespace mirava
