#pragma once

#include "package/BinFile.h"
#include "package/EffectDescriptor.h"

#include <array>
#include <cstdint>
#include <span>

namespace mirava {

// What a 32-bit field of the parameter block is to an effect author.
enum EFieldRole {
    FIELD_AUTHORED, // set by the author (a manifest key of the same name)
    FIELD_COUNT,    // the length of a list, which follows from the list itself
    FIELD_RESERVED, // not interpreted
};

struct SDescriptorField {
    const char* szName; // the descriptor member's name, also the manifest key
    std::int32_t EffectDescriptor::*field;
    EFieldRole nRole;
};

// The parameter block of a package in file order is: dataOffset, imageSize, faceBoxSize, then
// the leading fields, frameDurations (frameCount values), the placement fields, quads and
// quadsRelative (quadCount records each), the adjustment fields, kernel3, kernel5 and the kernel
// fields. These tables are the one description of it: the reader, the writer, the package tool
// and the tests all go through them.
inline constexpr SDescriptorField DESCRIPTOR_LEADING_FIELDS[] = {
    {"type", &EffectDescriptor::type, FIELD_AUTHORED},
    {"reserved1", &EffectDescriptor::reserved1, FIELD_RESERVED},
    {"filterSubtype", &EffectDescriptor::filterSubtype, FIELD_AUTHORED},
    {"adjustSubtype", &EffectDescriptor::adjustSubtype, FIELD_AUTHORED},
    {"anchorMode", &EffectDescriptor::anchorMode, FIELD_AUTHORED},
    {"frameCount", &EffectDescriptor::frameCount, FIELD_COUNT},
    {"coordMode", &EffectDescriptor::coordMode, FIELD_AUTHORED},
    {"width", &EffectDescriptor::width, FIELD_AUTHORED},
    {"height", &EffectDescriptor::height, FIELD_AUTHORED},
    {"widthPercent", &EffectDescriptor::widthPercent, FIELD_AUTHORED},
    {"heightPercent", &EffectDescriptor::heightPercent, FIELD_AUTHORED},
    {"playOnce", &EffectDescriptor::playOnce, FIELD_AUTHORED},
};
inline constexpr SDescriptorField DESCRIPTOR_PLACEMENT_FIELDS[] = {
    {"x", &EffectDescriptor::x, FIELD_AUTHORED},
    {"y", &EffectDescriptor::y, FIELD_AUTHORED},
    {"blurStrength", &EffectDescriptor::blurStrength, FIELD_AUTHORED},
    {"reserved3", &EffectDescriptor::reserved3, FIELD_RESERVED},
    {"randomPosition", &EffectDescriptor::randomPosition, FIELD_AUTHORED},
    {"quadCount", &EffectDescriptor::quadCount, FIELD_COUNT},
    {"quadScale", &EffectDescriptor::quadScale, FIELD_AUTHORED},
};
inline constexpr SDescriptorField DESCRIPTOR_ADJUSTMENT_FIELDS[] = {
    {"gridColumns", &EffectDescriptor::gridColumns, FIELD_AUTHORED},
    {"gridRows", &EffectDescriptor::gridRows, FIELD_AUTHORED},
    {"shiftRed", &EffectDescriptor::shiftRed, FIELD_AUTHORED},
    {"shiftGreen", &EffectDescriptor::shiftGreen, FIELD_AUTHORED},
    {"shiftBlue", &EffectDescriptor::shiftBlue, FIELD_AUTHORED},
    {"brightness", &EffectDescriptor::brightness, FIELD_AUTHORED},
    {"saturation", &EffectDescriptor::saturation, FIELD_AUTHORED},
    {"contrast", &EffectDescriptor::contrast, FIELD_AUTHORED},
    {"rotation", &EffectDescriptor::rotation, FIELD_AUTHORED},
};
inline constexpr SDescriptorField DESCRIPTOR_KERNEL_FIELDS[] = {
    {"kernelOffset", &EffectDescriptor::kernelOffset, FIELD_AUTHORED},
    {"kernelDivisor", &EffectDescriptor::kernelDivisor, FIELD_AUTHORED},
    {"reserved4", &EffectDescriptor::reserved4, FIELD_RESERVED},
    {"reserved5", &EffectDescriptor::reserved5, FIELD_RESERVED},
};

// The four groups in file order.
inline constexpr std::array<std::span<const SDescriptorField>, 4> DESCRIPTOR_FIELD_GROUPS = {
    DESCRIPTOR_LEADING_FIELDS, DESCRIPTOR_PLACEMENT_FIELDS, DESCRIPTOR_ADJUSTMENT_FIELDS,
    DESCRIPTOR_KERNEL_FIELDS};

// Calls visit(field) for every 32-bit field of the descriptor, in file order.
template <typename Visit>
constexpr void ForEachDescriptorField(Visit visit) {
    for (const std::span<const SDescriptorField> group : DESCRIPTOR_FIELD_GROUPS)
        for (const SDescriptorField& field : group)
            visit(field);
}

constexpr std::int64_t CountDescriptorFields() {
    std::int64_t nCount = 0;
    ForEachDescriptorField([&](const SDescriptorField&) { ++nCount; });
    return nCount;
}

// The header values in front of the fields: dataOffset, imageSize, faceBoxSize.
inline constexpr std::int64_t EFFECTFILE_DATA_AREA_VALUES = 3;

// Where the fixed part of the header ends when a package has no frames and no quads; every
// frame adds 4 bytes, every quad 64 (one record in each list).
inline constexpr std::int64_t EFFECTFILE_FIXED_PART_SIZE =
    std::int64_t{BINFILE_MAGIC_SIZE} + 4 * (EFFECTFILE_DATA_AREA_VALUES + CountDescriptorFields() +
                                            DESCRIPTOR_KERNEL3_SIZE + DESCRIPTOR_KERNEL5_SIZE);
inline constexpr std::int64_t EFFECTFILE_BYTES_PER_FRAME = 4;
inline constexpr std::int64_t EFFECTFILE_BYTES_PER_QUAD = 2 * std::int64_t{sizeof(Quad)};

} // namespace mirava
