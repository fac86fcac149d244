#pragma once

#include "effects/base/EffectItem.h"
#include "effects/base/EffectServices.h"
#include "package/EffectDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirava {

// Package types.
inline constexpr int PACKAGE_FACE = 0;
inline constexpr int PACKAGE_OVERLAY = 1;
inline constexpr int PACKAGE_DISTORTION = 2;
inline constexpr int PACKAGE_FACE_B = 3;
inline constexpr int PACKAGE_FACE_C = 4;
inline constexpr int PACKAGE_ADJUSTMENT = 5;
inline constexpr int PACKAGE_WARP_OVERLAY = 6;
inline constexpr int PACKAGE_BACKGROUND = 7;

// What a background package (type 7) puts behind the person, by its filterSubtype: the blurred
// background (blurStrength), its picture, or the background through the colour filter its
// adjustSubtype names as a type-5 package does.
inline constexpr int BACKGROUND_BLUR = 0;
inline constexpr int BACKGROUND_PICTURE = 1;
inline constexpr int BACKGROUND_FILTER = 2;

// The adjustment subtype that builds no effect at all.
inline constexpr int ADJUST_NONE = 6;

// Smallest side, in pixels, of a cell of a quad grid; a grid of smaller cells gets no quads.
// Each cell costs a warp of the frame, and a smaller cell shows nothing of it that can be
// made out: a forged grid of one-pixel cells would take several ticks a frame.
inline constexpr int GRID_MIN_CELL_SIDE = 8;

// Builds the effect a package describes, configured and prepared (CEffectItem::Prepare) for a
// frame of the given size, or null when the package describes none that can be built (unknown
// type, undecodable or refused picture, unknown coordinate mode). Positions drawn at random come
// from the services' generator. A background effect also needs the services' segmentation (which
// says once what is missing when it has no model).
std::unique_ptr<CEffectItem> BuildEffect(const EffectDescriptor& descriptor, int nFrameWidth,
                                         int nFrameHeight, const SEffectServices& services);

// Reads the package at `path` and builds its effect, named after the path; null when the file
// cannot be read as a package or builds nothing, and then `pProblem`, when given, says why in a
// few words for the user ("no such file", "not an effect package", ...).
std::unique_ptr<CEffectItem> ReadEffect(const std::string& path, int nFrameWidth, int nFrameHeight,
                                        const SEffectServices& services,
                                        std::string* pProblem = nullptr);
// The same from the package file's contents, read before (CBinFile::ReadContents).
std::unique_ptr<CEffectItem> ReadEffect(std::vector<std::uint8_t> contents, const std::string& path,
                                        int nFrameWidth, int nFrameHeight,
                                        const SEffectServices& services,
                                        std::string* pProblem = nullptr);

} // namespace mirava
