/*
 * Reads and writes the parameter block, picture and face box of an effect package, with one
 * descriptor serving both directions. ReadBody and WriteBody walk the same field tables in the
 * same order, with the variable-length lists in between, so a change to one must be matched in the
 * other. The descriptor only points at vectors the object owns, so code that replaces a vector
 * must point the descriptor at it again. The picture and face box lie past the header area:
 * GetDescriptor loads them on request, and WriteData writes them once the setters have run and the
 * file is open.
 */
#include "package/EffectFile.h"

#include "package/DescriptorFields.h"
#include "package/LittleEndian.h"

#include <algorithm>
#include <iterator>

namespace mirava {

namespace {

using Corner = std::int32_t Quad::*;
// The order of a quad's values in the file. Reading and writing share it, so a reordering would
// still round-trip but would misread existing packages.
constexpr Corner QUAD_CORNERS[] = {&Quad::x0, &Quad::y0, &Quad::x1, &Quad::y1,
                                   &Quad::x2, &Quad::y2, &Quad::x3, &Quad::y3};

} // namespace

CEffectFile::CEffectFile() : CBinFile(EFFECTFILE_MAGIC) {
}

bool CEffectFile::ReadBody() {
    EffectDescriptor& d = m_descriptor;
    const auto readFields = [&](std::span<const SDescriptorField> fields) {
        for (const SDescriptorField& field : fields)
            ReadInt32(d.*field.field);
    };
    const auto readQuads = [&](std::vector<Quad>& quads, std::int32_t nCount) {
        quads.assign(static_cast<std::size_t>(nCount), Quad{});
        for (Quad& quad : quads)
            for (const Corner corner : QUAD_CORNERS)
                ReadInt32(quad.*corner);
    };
    // Lists must lie inside the header area and inside the file.
    const std::int64_t nListLimit = std::min(BINFILE_HEADER_SIZE, GetFileSize());

    ReadInt32(m_nDataOffset);
    ReadInt32(m_nImageSize);
    ReadInt32(m_nFaceBoxSize);
    if (m_nDataOffset < 0 || m_nImageSize < 0 || m_nFaceBoxSize < 0)
        return false;
    // The picture starts at the data offset counted from the end of the header area. The sum is
    // widened to 64 bits because two large 32-bit values could overflow. Without a picture the
    // offset is not checked.
    if (m_nImageSize > 0 &&
        BINFILE_HEADER_SIZE + std::int64_t{m_nDataOffset} + m_nImageSize > GetFileSize())
        return false;

    // This also fills d.frameCount, which sizes the list that follows.
    readFields(DESCRIPTOR_LEADING_FIELDS);
    // Checked before the vector is sized, so a forged count cannot cause a huge allocation. The
    // product is 64-bit: 10 frames need 40 bytes from the current position.
    if (d.frameCount < 0 || Tell() + EFFECTFILE_BYTES_PER_FRAME * d.frameCount > nListLimit)
        return false;
    m_frameDurations.assign(static_cast<std::size_t>(d.frameCount), 0);
    ReadInt32s(m_frameDurations.data(), m_frameDurations.size());

    readFields(DESCRIPTOR_PLACEMENT_FIELDS);
    // One check covers both lists: 3 quads need 192 bytes, 96 for each list.
    if (d.quadCount < 0 || Tell() + EFFECTFILE_BYTES_PER_QUAD * d.quadCount > nListLimit)
        return false;
    readQuads(m_quads, d.quadCount);
    readQuads(m_quadsRelative, d.quadCount);

    readFields(DESCRIPTOR_ADJUSTMENT_FIELDS);
    ReadInt32s(d.kernel3, DESCRIPTOR_KERNEL3_SIZE);
    ReadInt32s(d.kernel5, DESCRIPTOR_KERNEL5_SIZE);
    readFields(DESCRIPTOR_KERNEL_FIELDS);
    // Comes last because sizing the vectors may move their storage.
    PointDescriptorAtLists();
    return true;
}

std::int64_t CEffectFile::GetFixedPartSize() const {
    return EFFECTFILE_FIXED_PART_SIZE +
           EFFECTFILE_BYTES_PER_FRAME * std::int64_t(m_frameDurations.size()) +
           EFFECTFILE_BYTES_PER_QUAD * std::int64_t(m_quads.size());
}

// Fields() lets callers overwrite the counts, so they are compared with the lists before anything
// is written. After a failed write bOk stays false and the remaining writes are skipped.
bool CEffectFile::WriteBody() {
    const EffectDescriptor& d = m_descriptor;
    // The writer refuses exactly what the reader would refuse.
    if (d.frameCount != std::int64_t(m_frameDurations.size()) ||
        d.quadCount != std::int64_t(m_quads.size()) || m_quads.size() != m_quadsRelative.size() ||
        GetFixedPartSize() > BINFILE_HEADER_SIZE || m_nDataOffset < 0 || m_nFaceBoxSize < 0)
        return false;

    bool bOk = WriteInt32(m_nDataOffset) && WriteInt32(m_nImageSize) && WriteInt32(m_nFaceBoxSize);
    const auto writeFields = [&](std::span<const SDescriptorField> fields) {
        for (const SDescriptorField& field : fields)
            bOk = bOk && WriteInt32(d.*field.field);
    };
    const auto writeQuads = [&](const std::vector<Quad>& quads) {
        for (const Quad& quad : quads)
            for (const Corner corner : QUAD_CORNERS)
                bOk = bOk && WriteInt32(quad.*corner);
    };
    writeFields(DESCRIPTOR_LEADING_FIELDS);
    bOk = bOk && WriteInt32s(m_frameDurations.data(), m_frameDurations.size());
    writeFields(DESCRIPTOR_PLACEMENT_FIELDS);
    writeQuads(m_quads);
    writeQuads(m_quadsRelative);
    writeFields(DESCRIPTOR_ADJUSTMENT_FIELDS);
    bOk = bOk && WriteInt32s(d.kernel3, DESCRIPTOR_KERNEL3_SIZE) &&
          WriteInt32s(d.kernel5, DESCRIPTOR_KERNEL5_SIZE);
    writeFields(DESCRIPTOR_KERNEL_FIELDS);
    return bOk;
}

// Resets only the header values; the vectors stay, so list and picture pointers already handed out
// remain valid after closing.
void CEffectFile::OnClose() {
    m_nDataOffset = 0;
    m_nImageSize = 0;
    m_nFaceBoxSize = 0;
}

const EffectDescriptor* CEffectFile::GetDescriptor() {
    if (!IsOpen() || !IsForReading())
        return nullptr;
    const std::int64_t nPictureOffset = BINFILE_HEADER_SIZE + m_nDataOffset;
    m_image.assign(static_cast<std::size_t>(m_nImageSize), 0);
    if (ReadAt(nPictureOffset, m_image.data(), m_image.size()) != m_image.size())
        return nullptr;
    m_descriptor.imageSize = m_nImageSize;
    m_descriptor.imageData = m_image.empty() ? nullptr : m_image.data();

    // The face box may be cut short by the end of the file: what is missing reads as zero.
    unsigned char faceBox[4 * DESCRIPTOR_FACEBOX_SIZE] = {};
    // Takes at most 16 bytes, however large the stated size. ReadBody has refused negative sizes,
    // which would turn into huge unsigned ones here.
    const std::size_t nFaceBoxBytes = std::min<std::size_t>(m_nFaceBoxSize, sizeof faceBox);
    if (nFaceBoxBytes > 0)
        ReadAt(nPictureOffset + m_nImageSize, faceBox, nFaceBoxBytes);
    for (int i = 0; i < DESCRIPTOR_FACEBOX_SIZE; ++i)
        m_descriptor.faceBox[i] = FromLittleEndian32(faceBox + 4 * i);
    m_descriptor.firstString = GetNextString();
    return &m_descriptor;
}

void CEffectFile::SetFrameDurations(std::vector<std::int32_t> durations) {
    m_frameDurations = std::move(durations);
    m_descriptor.frameCount = static_cast<std::int32_t>(m_frameDurations.size());
    PointDescriptorAtLists();
}

bool CEffectFile::SetQuads(std::vector<Quad> quads, std::vector<Quad> quadsRelative) {
    if (quads.size() != quadsRelative.size())
        return false;
    m_quads = std::move(quads);
    m_quadsRelative = std::move(quadsRelative);
    m_descriptor.quadCount = static_cast<std::int32_t>(m_quads.size());
    PointDescriptorAtLists();
    return true;
}

void CEffectFile::SetImage(std::vector<std::uint8_t> image) {
    m_image = std::move(image);
    // Places the picture directly at the end of the header area.
    m_nDataOffset = 0;
    m_nImageSize = static_cast<std::int32_t>(m_image.size());
    m_descriptor.imageSize = m_nImageSize;
    m_descriptor.imageData = m_image.empty() ? nullptr : m_image.data();
}

void CEffectFile::SetFaceBox(const std::int32_t (&faceBox)[DESCRIPTOR_FACEBOX_SIZE]) {
    std::copy(std::begin(faceBox), std::end(faceBox), m_descriptor.faceBox);
    // The parameter is a reference to an array, so sizeof gives all 16 bytes and not the size of a
    // pointer.
    m_nFaceBoxSize = static_cast<std::int32_t>(sizeof faceBox);
}

bool CEffectFile::WriteData() {
    if (!IsOpen() || IsForReading() || m_nImageSize != std::int64_t(m_image.size()) ||
        !Seek(BINFILE_HEADER_SIZE + m_nDataOffset))
        return false;
    if (!m_image.empty() && !WriteBytes(m_image.data(), m_image.size()))
        return false;
    // Follows the picture without another seek, which is where GetDescriptor looks for it: after a
    // 5000-byte picture, 5000 bytes past the picture's start.
    return m_nFaceBoxSize == 0 || WriteInt32s(m_descriptor.faceBox, DESCRIPTOR_FACEBOX_SIZE);
}

void CEffectFile::PointDescriptorAtLists() {
    m_descriptor.frameDurations = m_frameDurations.empty() ? nullptr : m_frameDurations.data();
    m_descriptor.quads = m_quads.empty() ? nullptr : m_quads.data();
    m_descriptor.quadsRelative = m_quadsRelative.empty() ? nullptr : m_quadsRelative.data();
}

} // namespace mirava
