#include "package/BinFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mirava {

namespace {

std::int32_t FromLittleEndian(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                     (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
}

void ToLittleEndian(std::int32_t nValue, unsigned char* p) {
    const auto u = static_cast<std::uint32_t>(nValue);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

// "ab+" would force every write to the end of the file, so the header could never be rewritten
// in place: it opens for update like "rb+" and creates the file when it is missing.
std::FILE* OpenForUpdate(const std::string& path, bool bCreate) {
    std::FILE* pFile = std::fopen(path.c_str(), "rb+");
    if (pFile == nullptr && bCreate && errno == ENOENT)
        pFile = std::fopen(path.c_str(), "wb+");
    return pFile;
}

} // namespace

CBinFile::CBinFile(const char* szMagic) {
    std::strncpy(m_szMagic, szMagic, BINFILE_MAGIC_SIZE);
    m_szMagic[BINFILE_MAGIC_SIZE] = '\0';
}

CBinFile::~CBinFile() {
    if (m_pFile != nullptr)
        Close();
}

bool CBinFile::Open(const std::string& path, bool bForReading, const char* szMode) {
    if (m_pFile != nullptr)
        Close();
    const bool bUpdate = szMode != nullptr;
    if (bUpdate && std::strcmp(szMode, "ab+") != 0 && std::strcmp(szMode, "rb+") != 0)
        return false;

    if (bUpdate)
        m_pFile = OpenForUpdate(path, std::strcmp(szMode, "ab+") == 0);
    else
        m_pFile = std::fopen(path.c_str(), bForReading ? "rb" : "wb");
    if (m_pFile == nullptr) {
        std::printf("CBinFile::Open: open file %s error!\n", path.c_str());
        std::fflush(stdout);
        return false;
    }
    m_bForReading = bForReading;
    m_szPath = path;
    std::fseek(m_pFile, 0, SEEK_END);
    m_nFileSize = std::max<std::int64_t>(std::ftell(m_pFile), 0);
    std::fseek(m_pFile, 0, SEEK_SET);

    if ((bForReading || bUpdate) && (!CheckMagic() || !ReadHeader())) {
        std::printf("CBinFile::Open: file %s format incorrect!\n", path.c_str());
        std::fflush(stdout);
        CloseFile();
        return false;
    }
    if (!bForReading && !WriteHeader()) {
        CloseFile();
        return false;
    }
    OnOpen();
    Seek(BINFILE_HEADER_SIZE);
    return true;
}

bool CBinFile::Close() {
    if (m_pFile == nullptr)
        return false;
    OnClose();
    m_strings.clear();
    m_nNextString = 0;
    CloseFile();
    return true;
}

void CBinFile::CloseFile() {
    std::fclose(m_pFile);
    m_pFile = nullptr;
}

const char* CBinFile::GetNextString() {
    if (m_pFile == nullptr || !m_bForReading || m_nNextString >= m_strings.size())
        return nullptr;
    return m_strings[m_nNextString++].c_str();
}

bool CBinFile::AddString(const std::string& text) {
    if (m_strings.size() >= BINFILE_MAX_STRINGS)
        return false;
    m_strings.push_back(text);
    return true;
}

bool CBinFile::CheckMagic() {
    if (m_pFile == nullptr)
        return false;
    if (!m_bForReading)
        return true;
    char magic[BINFILE_MAGIC_SIZE];
    return std::fread(magic, 1, sizeof magic, m_pFile) == sizeof magic &&
           std::memcmp(magic, m_szMagic, sizeof magic) == 0;
}

bool CBinFile::ReadHeader() {
    // A file created empty for update has no header yet: what is to be written stays.
    if (m_nFileSize == 0)
        return true;
    const std::int64_t nPosition = Tell();
    ReadAt(0, m_szMagic, BINFILE_MAGIC_SIZE);
    if (!ReadBody())
        return false;
    ReadStringTable();
    Seek(nPosition);
    return true;
}

void CBinFile::ReadStringTable() {
    m_strings.clear();
    m_nNextString = 0;
    while (Tell() < BINFILE_HEADER_SIZE && m_strings.size() < BINFILE_MAX_STRINGS) {
        std::int32_t nLength = 0;
        ReadInt32(nLength);
        // An entry must lie inside the header area, so a forged length allocates nothing big.
        if (nLength < 1 || Tell() + nLength > BINFILE_HEADER_SIZE)
            break;
        std::string text(static_cast<std::size_t>(nLength), '\0');
        if (std::fread(text.data(), 1, text.size(), m_pFile) != text.size())
            break;
        m_strings.push_back(std::move(text));
    }
}

bool CBinFile::WriteHeader() {
    const std::int64_t nPosition = Tell();
    if (!Seek(0) || !WriteBytes(m_szMagic, BINFILE_MAGIC_SIZE) || !WriteBody() ||
        !WriteStringTable())
        return false;
    const std::int64_t nFill = BINFILE_HEADER_SIZE - Tell();
    if (nFill > 0) {
        const std::vector<char> zeros(static_cast<std::size_t>(nFill), 0);
        if (!WriteBytes(zeros.data(), zeros.size()))
            return false;
    }
    Seek(nPosition);
    return true;
}

bool CBinFile::WriteStringTable() {
    for (const std::string& text : m_strings) {
        // Leave room for the text and a terminating zero length.
        if (Tell() + std::int64_t(text.size()) + 8 > BINFILE_HEADER_SIZE)
            break;
        if (!WriteInt32(static_cast<std::int32_t>(text.size())) ||
            !WriteBytes(text.data(), text.size()))
            return false;
    }
    return true;
}

void CBinFile::ReadInt32(std::int32_t& nValue) {
    ReadInt32s(&nValue, 1);
}

void CBinFile::ReadInt32s(std::int32_t* pValues, std::size_t nCount) {
    unsigned char bytes[4];
    for (std::size_t i = 0; i < nCount; ++i) {
        if (std::fread(bytes, 1, sizeof bytes, m_pFile) != sizeof bytes)
            return;
        pValues[i] = FromLittleEndian(bytes);
    }
}

bool CBinFile::WriteInt32(std::int32_t nValue) {
    return WriteInt32s(&nValue, 1);
}

bool CBinFile::WriteInt32s(const std::int32_t* pValues, std::size_t nCount) {
    unsigned char bytes[4];
    for (std::size_t i = 0; i < nCount; ++i) {
        ToLittleEndian(pValues[i], bytes);
        if (std::fwrite(bytes, 1, sizeof bytes, m_pFile) != sizeof bytes)
            return false;
    }
    return true;
}

std::size_t CBinFile::ReadAt(std::int64_t nOffset, void* pData, std::size_t nSize) {
    if (!Seek(nOffset))
        return 0;
    return std::fread(pData, 1, nSize, m_pFile);
}

bool CBinFile::WriteBytes(const void* pData, std::size_t nSize) {
    return std::fwrite(pData, 1, nSize, m_pFile) == nSize;
}

bool CBinFile::Seek(std::int64_t nOffset) {
    return std::fseek(m_pFile, nOffset, SEEK_SET) == 0;
}

std::int64_t CBinFile::Tell() const {
    return std::ftell(m_pFile);
}

} // namespace mirava
