#pragma once

#include "package/BinFile.h"
#include "package/EffectDescriptor.h"

#include <cstdint>
#include <vector>

namespace mirava {

// "EFT" followed by 13 spaces: the first 16 bytes of every effect package.
inline constexpr char EFFECTFILE_MAGIC[] = "EFT             ";

// Reader (and, for the package tool, writer) of effect packages (.eft). Packages are shared
// files from outside: counts or sizes that are negative or run past the header area or the end
// of the file make the package unreadable, so nothing is allocated beyond what the file holds.
class CEffectFile : public CBinFile {
public:
    CEffectFile();

    // The package's descriptor with its picture and face box loaded, or null when no package is
    // open for reading or its picture cannot be read. Call between Open and Close.
    const EffectDescriptor* GetDescriptor();

    // Writing: fill these before Open(path, false), which writes the header; then WriteData
    // writes the picture and the face box. The counts follow from the lists.
    EffectDescriptor& Fields() { return m_descriptor; }
    void SetFrameDurations(std::vector<std::int32_t> durations);
    // Both lists hold quadCount records; false, changing nothing, when their lengths differ.
    bool SetQuads(std::vector<Quad> quads, std::vector<Quad> quadsRelative);
    void SetImage(std::vector<std::uint8_t> image);
    void SetFaceBox(const std::int32_t (&faceBox)[DESCRIPTOR_FACEBOX_SIZE]);
    bool WriteData();
    // The header bytes the fields and lists take when written, before the strings.
    std::int64_t GetFixedPartSize() const;

    // Header values of the data area.
    std::int32_t GetDataOffset() const { return m_nDataOffset; }
    std::int32_t GetFaceBoxSize() const { return m_nFaceBoxSize; }

protected:
    bool ReadBody() override;
    bool WriteBody() override;
    void OnClose() override;

private:
    void PointDescriptorAtLists();

    std::int32_t m_nDataOffset = 0;
    std::int32_t m_nImageSize = 0;
    std::int32_t m_nFaceBoxSize = 0;
    EffectDescriptor m_descriptor;
    std::vector<std::int32_t> m_frameDurations;
    std::vector<Quad> m_quads;
    std::vector<Quad> m_quadsRelative;
    std::vector<std::uint8_t> m_image;
};

} // namespace mirava
