#pragma once

#include <filesystem>

namespace mirava {

// Folder of the running executable (/proc/self/exe); the data folders Effects/, EffectsBmps/
// and skin/ live beside it. Empty when it cannot be read.
std::filesystem::path ProgramFolder();

} // namespace mirava
