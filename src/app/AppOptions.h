#pragma once

#include "capture/SourceName.h"

#include <optional>
#include <string>

namespace mirava {

// The command line of `mirava`.
struct SAppOptions {
    bool bHelp = false;
    // --source: what feeds the preview instead of the first listed camera.
    std::optional<SSourceName> source;
};

// None, with `error` telling why, for an unknown option or a bad value.
std::optional<SAppOptions> ParseAppOptions(int argc, const char* const* argv, std::string& error);

// The text of --help.
const char* AppUsage();

} // namespace mirava
