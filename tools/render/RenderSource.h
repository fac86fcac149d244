#pragma once

#include "engine/Engine.h"

#include <cstdio>
#include <string>

namespace mirava {

// Opens the source of --source ("pattern", "cam:N" or a file) and installs it in the engine.
// False with a message for the user when it cannot be opened.
bool InstallRenderSource(CEngine& engine, const std::string& source, std::string& error);

// Prints the camera list, one "N: name" line per camera, as --source cam:N numbers them; with
// bModes, each camera's modes under it, the one Mirava takes marked.
void PrintDeviceList(std::FILE* out, bool bModes);

} // namespace mirava
