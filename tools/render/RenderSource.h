#pragma once

#include "pipeline/FramePipeline.h"

#include <cstdio>
#include <string>

namespace mirava {

// Opens the source of --source ("pattern", "cam:N" or a file) and installs it in the pipeline.
// False with a message for the user when it cannot be opened.
bool InstallRenderSource(CFramePipeline& pipeline, const std::string& source, std::string& error);

// Prints the camera list, one "N: name" line per camera, as --source cam:N numbers them.
void PrintDeviceList(std::FILE* out);

} // namespace mirava
