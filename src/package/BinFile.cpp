/*
 * Reads and writes files made of a fixed header area and the data behind it, through one stdio
 * stream. For reading, the whole file goes into m_contents and the stream runs over that memory;
 * the magic, the derived class's body and the string table are then read in file order. For
 * writing, the strings must be added before Open, which writes the complete header at once. Both
 * ways leave the stream at the start of the data area. A failed Open goes through Fail, an
 * ordinary end through Close, and only Close calls OnClose.
 */
#include "package/BinFile.h"

#include "package/LittleEndian.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <cstring>

namespace mirava {

namespace {

// The 32-bit length before each string of the table.
constexpr std::int64_t STRING_LENGTH_SIZE = 4;

} // namespace

CBinFile::CBinFile(const char* szMagic) {
    // strncpy pads a shorter magic with zeros, and HasMagic compares all 16 bytes, so the padding
    // is part of the magic.
    std::strncpy(m_szMagic, szMagic, BINFILE_MAGIC_SIZE);
    m_szMagic[BINFILE_MAGIC_SIZE] = '\0';
}

CBinFile::~CBinFile() {
    // The derived part is already destroyed here, so this Close reaches only the base's empty
    // OnClose; a derived class that needs its own must call Close earlier.
    if (m_pFile != nullptr)
        Close();
}

bool CBinFile::Open(const std::string& path, bool bForReading) {
    if (bForReading) {
        std::vector<std::uint8_t> contents;
        std::string problem;
        if (!ReadContents(path, contents, problem)) {
            // Begin clears m_problem, so the reason is stored after it. The empty line keeps Fail
            // from logging again what ReadContents logged.
            Begin();
            m_problem = std::move(problem);
            return Fail(BINFILE_OPEN_FAILED, "");
        }
        return OpenContents(std::move(contents), path);
    }
    // Closing a file still open also clears m_strings, so strings for the new file must be added
    // after the old one is closed.
    Begin();
    m_pFile = std::fopen(path.c_str(), "wb");
    if (m_pFile == nullptr)
        return Fail(BINFILE_OPEN_FAILED, OpenErrorLine(path));
    m_bForReading = false;
    m_nFileSize = 0;
    if (!WriteHeader())
        return Fail(BINFILE_WRITE_FAILED, "");
    Seek(BINFILE_HEADER_SIZE);
    return true;
}

bool CBinFile::ReadContents(const std::string& path, std::vector<std::uint8_t>& contents,
                            std::string& problem) {
    if (ReadRegularFile(path, BINFILE_MAX_FILE_SIZE, contents, problem))
        return true;
    LogLine(OpenErrorLine(path));
    return false;
}

bool CBinFile::OpenContents(std::vector<std::uint8_t> contents, const std::string& path) {
    Begin();
    // The stream reads this buffer in place, so it must not change or move until the stream is
    // closed.
    m_contents = std::move(contents);
    m_nFileSize = static_cast<std::int64_t>(m_contents.size());
    // A stream over the bytes, so reading seeks and reads as it would in the file.
    if (m_contents.size() >= BINFILE_MAGIC_SIZE)
        m_pFile = fmemopen(m_contents.data(), m_contents.size(), "rb");
    m_bForReading = true;
    // Contents shorter than the magic leave the stream null; testing that first keeps HasMagic
    // from reading it.
    if (m_pFile == nullptr || !HasMagic() || !ReadHeader())
        return Fail(BINFILE_FORMAT_INCORRECT,
                    "CBinFile::Open: file " + path + " format incorrect!\n");
    Seek(BINFILE_HEADER_SIZE);
    return true;
}

void CBinFile::Begin() {
    if (m_pFile != nullptr)
        Close();
    m_nError = BINFILE_OK;
    m_problem.clear();
}

std::string CBinFile::OpenErrorLine(const std::string& path) {
    return "CBinFile::Open: open file " + path + " error!\n";
}

// Calls CloseFile rather than Close, so OnClose does not run and strings added for writing are
// kept.
bool CBinFile::Fail(EBinFileError nError, const std::string& line) {
    m_nError = nError;
    if (!line.empty())
        LogLine(line);
    CloseFile();
    return false;
}

bool CBinFile::Close() {
    if (m_pFile == nullptr)
        return false;
    // Comes first, while the stream is still open, so that a derived class can still use it.
    OnClose();
    m_strings.clear();
    m_nNextString = 0;
    CloseFile();
    return true;
}

// The stream goes before m_contents, the memory it may be reading.
void CBinFile::CloseFile() {
    if (m_pFile != nullptr)
        std::fclose(m_pFile);
    m_pFile = nullptr;
    m_contents = {};
}

const char* CBinFile::GetNextString() {
    if (m_pFile == nullptr || !m_bForReading || m_nNextString >= m_strings.size())
        return nullptr;
    // Points into m_strings, so it is valid only until the table changes or the file is closed.
    return m_strings[m_nNextString++].c_str();
}

bool CBinFile::AddString(const std::string& text) {
    if (m_strings.size() >= BINFILE_MAX_STRINGS)
        return false;
    m_strings.push_back(text);
    return true;
}

std::int64_t CBinFile::GetStringTableSize() const {
    // Strings of 3 and 5 bytes take 4 + (4 + 3) + (4 + 5) = 20 bytes.
    std::int64_t nSize = STRING_LENGTH_SIZE; // the zero length at the end
    for (const std::string& text : m_strings)
        nSize += STRING_LENGTH_SIZE + std::int64_t(text.size());
    return nSize;
}

bool CBinFile::HasMagic() {
    char magic[BINFILE_MAGIC_SIZE];
    return std::fread(magic, 1, sizeof magic, m_pFile) == sizeof magic &&
           std::memcmp(magic, m_szMagic, sizeof magic) == 0;
}

bool CBinFile::ReadHeader() {
    const std::int64_t nPosition = Tell();
    // Leaves the stream at offset 16, where ReadBody begins. ReadBody must in turn stop right
    // behind its block, as the string table is read from there.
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
        // Stays 0 when the file ends here, so a cut-off table ends like a complete one, keeping
        // the strings read so far.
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
    // The zero fill also supplies the zero length that ends the string table.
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
    // The first string that does not fit ends the table, even if a later one would fit, and this
    // is no failure. Ten bytes of text need 18: at offset 4078 they just fit, at 4079 they do not.
    for (const std::string& text : m_strings) {
        // Leave room for the text and a terminating zero length.
        if (Tell() + 2 * STRING_LENGTH_SIZE + std::int64_t(text.size()) > BINFILE_HEADER_SIZE)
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
        // With 10 bytes left and three values asked for, two are set and the third keeps its old
        // value; the caller is not told.
        if (std::fread(bytes, 1, sizeof bytes, m_pFile) != sizeof bytes)
            return;
        pValues[i] = FromLittleEndian32(bytes);
    }
}

bool CBinFile::WriteInt32(std::int32_t nValue) {
    return WriteInt32s(&nValue, 1);
}

bool CBinFile::WriteInt32s(const std::int32_t* pValues, std::size_t nCount) {
    unsigned char bytes[4];
    for (std::size_t i = 0; i < nCount; ++i) {
        // Converted byte by byte, so the file's byte order does not depend on the machine's.
        ToLittleEndian32(pValues[i], bytes);
        if (std::fwrite(bytes, 1, sizeof bytes, m_pFile) != sizeof bytes)
            return false;
    }
    return true;
}

std::size_t CBinFile::ReadAt(std::int64_t nOffset, void* pData, std::size_t nSize) {
    // A failed seek counts as nothing read, so callers need to check only the size returned.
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
