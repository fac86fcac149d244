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

// The adjustment subtype that names no colour filter (as no number beyond the last does).
inline constexpr int ADJUST_NONE = 6;

// What one package may make the engine hold and each tick do: far beyond the library's effects,
// and small enough that one package costs the tick a few milliseconds at most and holds tens of
// megabytes (bench_filter measures the warps).
// Pixels of its picture, decoded once while the effect is built.
inline constexpr std::int64_t PACKAGE_MAX_PICTURE_PIXELS = std::int64_t{1} << 22;
// Pixels of all its frames together at the size it asks for, each kept with its mask.
inline constexpr std::int64_t PACKAGE_MAX_FRAME_PIXELS = std::int64_t{1} << 23;
// Pixels its quads warp each tick, in frames: a quad over the whole frame costs a pass over it.
inline constexpr int PACKAGE_MAX_WARP_FRAMES = 4;
// Cells of a quad grid: each costs a warp of its own, however small.
inline constexpr int PACKAGE_MAX_GRID_CELLS = 64;

// Why the engine would refuse the package for a frame of the given size, in words for the user
// that name the field or the limit ("adjustSubtype 99 is no colour filter (0 to 15, but 6)", "a
// grid of 60x45 cells, more than the 64 an effect may have", ...); empty when it would not. An
// unknown type or subtype, an unknown coordinate mode or a negative size of a picture-carrying
// package, a size beyond OVERLAY_MAX_SIDE (worked out in 64 bits, so no percentage wraps) and
// anything beyond the limits above are refused.
std::string CheckPackage(const EffectDescriptor& descriptor, int nFrameWidth, int nFrameHeight);
// What the package tool says of a distortion or colour filter whose subtype names none (and of
// colour filter 6, which builds nothing); empty when the subtypes are known. Mirava itself draws
// such a package as the grey filter, the operation every filter starts with.
std::string CheckKnownSubtypes(const EffectDescriptor& descriptor);

// Builds the effect a package describes, configured and prepared (CEffectItem::Prepare) for a
// frame of the given size, or null when the package describes none that can be built: refused by
// CheckPackage, an undecodable picture or one that does not hold its frames, a background without
// its segmentation. Then `pProblem`, when given, says why. Positions drawn at random come from
// the services' generator. A background effect also needs the services' segmentation (which says
// once what is missing when it has no model).
std::unique_ptr<CEffectItem> BuildEffect(const EffectDescriptor& descriptor, int nFrameWidth,
                                         int nFrameHeight, const SEffectServices& services,
                                         std::string* pProblem = nullptr);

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
