#pragma once

#include <string>

namespace mirava {

// The name people know an effect by: the first text of its package, else the package's file
// name without its extension, with '-' and '_' as spaces and its first letter a capital
// ("bunny-ears.eft": "Bunny ears"). A package that cannot be read is named after its file.
std::string ReadEffectName(const std::string& packagePath);

} // namespace mirava
