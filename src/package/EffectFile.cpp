#include "package/EffectFile.h"

#include <algorithm>
#include <iterator>

namespace mirava {

namespace {

using Field = std::int32_t EffectDescriptor::*;

// The parameter block in file order, between its variable-length lists.
constexpr Field LEADING_FIELDS[] = {
    &EffectDescriptor::type,          &EffectDescriptor::reserved1,
    &EffectDescriptor::filterSubtype, &EffectDescriptor::adjustSubtype,
    &EffectDescriptor::anchorMode,    &EffectDescriptor::frameCount,
    &EffectDescriptor::coordMode,     &EffectDescriptor::width,
    &EffectDescriptor::height,        &EffectDescriptor::widthPercent,
    &EffectDescriptor::heightPercent, &EffectDescriptor::playOnce};
constexpr Field PLACEMENT_FIELDS[] = {&EffectDescriptor::x,
                                      &EffectDescriptor::y,
                                      &EffectDescriptor::reserved2,
                                      &EffectDescriptor::reserved3,
                                      &EffectDescriptor::randomPosition,
                                      &EffectDescriptor::quadCount,
                                      &EffectDescriptor::quadScale};
constexpr Field ADJUSTMENT_FIELDS[] = {
    &EffectDescriptor::gridColumns, &EffectDescriptor::gridRows,  &EffectDescriptor::shiftRed,
    &EffectDescriptor::shiftGreen,  &EffectDescriptor::shiftBlue, &EffectDescriptor::brightness,
    &EffectDescriptor::saturation,  &EffectDescriptor::contrast,  &EffectDescriptor::rotation};
constexpr Field KERNEL_FIELDS[] = {&EffectDescriptor::kernelOffset,
                                   &EffectDescriptor::kernelDivisor, &EffectDescriptor::reserved4,
                                   &EffectDescriptor::reserved5};

using Corner = std::int32_t Quad::*;
constexpr Corner QUAD_FIELDS[] = {&Quad::x0, &Quad::y0, &Quad::x1, &Quad::y1,
                                  &Quad::x2, &Quad::y2, &Quad::x3, &Quad::y3};

constexpr std::int64_t QUAD_BYTES = 32;

} // namespace

CEffectFile::CEffectFile() : CBinFile(EFFECTFILE_MAGIC) {
}

bool CEffectFile::ReadBody() {
    const auto readFields = [this](auto& object, const auto& fields) {
        for (auto field : fields)
            ReadInt32(object.*field);
    };
    const auto readQuads = [&](std::vector<Quad>& quads, std::int32_t nCount) {
        quads.assign(static_cast<std::size_t>(nCount), Quad{});
        for (Quad& quad : quads)
            readFields(quad, QUAD_FIELDS);
    };
    // Lists must lie inside the header area and inside the file.
    const std::int64_t nListLimit = std::min(BINFILE_HEADER_SIZE, GetFileSize());
    EffectDescriptor& d = m_descriptor;

    ReadInt32(m_nDataOffset);
    ReadInt32(m_nImageSize);
    ReadInt32(m_nFaceBoxSize);
    if (m_nDataOffset < 0 || m_nImageSize < 0 || m_nFaceBoxSize < 0)
        return false;
    if (m_nImageSize > 0 &&
        BINFILE_HEADER_SIZE + std::int64_t{m_nDataOffset} + m_nImageSize > GetFileSize())
        return false;

    readFields(d, LEADING_FIELDS);
    if (d.frameCount < 0 || Tell() + 4 * std::int64_t{d.frameCount} > nListLimit)
        return false;
    m_frameDurations.assign(static_cast<std::size_t>(d.frameCount), 0);
    ReadInt32s(m_frameDurations.data(), m_frameDurations.size());

    readFields(d, PLACEMENT_FIELDS);
    if (d.quadCount < 0 || Tell() + 2 * QUAD_BYTES * d.quadCount > nListLimit)
        return false;
    readQuads(m_quads, d.quadCount);
    readQuads(m_quadsRelative, d.quadCount);

    readFields(d, ADJUSTMENT_FIELDS);
    ReadInt32s(d.kernel3, DESCRIPTOR_KERNEL3_SIZE);
    ReadInt32s(d.kernel5, DESCRIPTOR_KERNEL5_SIZE);
    readFields(d, KERNEL_FIELDS);
    PointDescriptorAtLists();
    return true;
}

bool CEffectFile::WriteBody() {
    const EffectDescriptor& d = m_descriptor;
    // The writer refuses exactly what the reader would refuse.
    const std::int64_t nFixedEnd = 292 + 4 * std::int64_t(m_frameDurations.size()) +
                                   2 * QUAD_BYTES * std::int64_t(m_quads.size());
    if (d.frameCount != std::int64_t(m_frameDurations.size()) ||
        d.quadCount != std::int64_t(m_quads.size()) || m_quads.size() != m_quadsRelative.size() ||
        nFixedEnd > BINFILE_HEADER_SIZE || m_nDataOffset < 0 || m_nFaceBoxSize < 0)
        return false;

    bool bOk = true;
    const auto writeFields = [&](const auto& object, const auto& fields) {
        for (auto field : fields)
            bOk = bOk && WriteInt32(object.*field);
    };
    bOk = WriteInt32(m_nDataOffset) && WriteInt32(m_nImageSize) && WriteInt32(m_nFaceBoxSize);
    writeFields(d, LEADING_FIELDS);
    bOk = bOk && WriteInt32s(m_frameDurations.data(), m_frameDurations.size());
    writeFields(d, PLACEMENT_FIELDS);
    for (const Quad& quad : m_quads)
        writeFields(quad, QUAD_FIELDS);
    for (const Quad& quad : m_quadsRelative)
        writeFields(quad, QUAD_FIELDS);
    writeFields(d, ADJUSTMENT_FIELDS);
    bOk = bOk && WriteInt32s(d.kernel3, DESCRIPTOR_KERNEL3_SIZE) &&
          WriteInt32s(d.kernel5, DESCRIPTOR_KERNEL5_SIZE);
    writeFields(d, KERNEL_FIELDS);
    return bOk;
}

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
    const std::size_t nFaceBoxBytes = std::min<std::size_t>(m_nFaceBoxSize, sizeof faceBox);
    if (nFaceBoxBytes > 0)
        ReadAt(nPictureOffset + m_nImageSize, faceBox, nFaceBoxBytes);
    for (int i = 0; i < DESCRIPTOR_FACEBOX_SIZE; ++i) {
        const unsigned char* p = faceBox + 4 * i;
        m_descriptor.faceBox[i] =
            static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                      (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
    }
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
    m_nDataOffset = 0;
    m_nImageSize = static_cast<std::int32_t>(m_image.size());
    m_descriptor.imageSize = m_nImageSize;
    m_descriptor.imageData = m_image.empty() ? nullptr : m_image.data();
}

void CEffectFile::SetFaceBox(const std::int32_t (&faceBox)[DESCRIPTOR_FACEBOX_SIZE]) {
    std::copy(std::begin(faceBox), std::end(faceBox), m_descriptor.faceBox);
    m_nFaceBoxSize = static_cast<std::int32_t>(sizeof faceBox);
}

bool CEffectFile::WriteData() {
    if (!IsOpen() || IsForReading() || m_nImageSize != std::int64_t(m_image.size()) ||
        !Seek(BINFILE_HEADER_SIZE + m_nDataOffset))
        return false;
    if (!m_image.empty() && !WriteBytes(m_image.data(), m_image.size()))
        return false;
    return m_nFaceBoxSize == 0 || WriteInt32s(m_descriptor.faceBox, DESCRIPTOR_FACEBOX_SIZE);
}

void CEffectFile::PointDescriptorAtLists() {
    m_descriptor.frameDurations = m_frameDurations.empty() ? nullptr : m_frameDurations.data();
    m_descriptor.quads = m_quads.empty() ? nullptr : m_quads.data();
    m_descriptor.quadsRelative = m_quadsRelative.empty() ? nullptr : m_quadsRelative.data();
}

} // namespace mirava
