#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirava {

// Writes into `dir` one effect package of every kind the soak churns through: still, looping and
// play-once overlays, overlays sized relative to the frame, every colour filter and distortion,
// a picture with the video warped into it and face accessories anchored three ways. Returns
// their paths; empty when a package cannot be written.
std::vector<std::string> WriteSoakPackages(const std::filesystem::path& dir);

// The effect packages (*.eft) under `dir`, in name order; none when it does not exist.
std::vector<std::string> FindPackages(const std::filesystem::path& dir);

} // namespace mirava
