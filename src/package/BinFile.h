#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mirava {

// Size of the header area of a binary file; the data area starts right behind it.
inline constexpr std::int64_t BINFILE_HEADER_SIZE = 4096;
inline constexpr std::size_t BINFILE_MAGIC_SIZE = 16;
inline constexpr std::size_t BINFILE_MAX_STRINGS = 256;
// Largest file read: a package is its header and one picture, and a picture of the most pixels
// an effect may have takes a fraction of this.
inline constexpr std::size_t BINFILE_MAX_FILE_SIZE = std::size_t{32} << 20;

// Why the last Open failed.
enum EBinFileError {
    BINFILE_OK = 0,
    BINFILE_OPEN_FAILED,      // the file cannot be opened ("open file ... error!")
    BINFILE_FORMAT_INCORRECT, // wrong magic or an unreadable header ("file ... format incorrect!")
    BINFILE_WRITE_FAILED,     // the header could not be written
};

// Reader and writer of binary files that start with a 16-byte magic, a parameter block that a
// derived class lays out (ReadBody/WriteBody) and a table of length-prefixed strings, all within
// a 4096-byte header area. All integers are 32-bit little-endian.
class CBinFile {
public:
    // Keeps at most 16 characters of `szMagic` as the magic that files must start with.
    explicit CBinFile(const char* szMagic);
    virtual ~CBinFile();
    CBinFile(const CBinFile&) = delete;
    CBinFile& operator=(const CBinFile&) = delete;

    // Opens `path` for reading (checks the magic and reads the header) or creates it for
    // writing (writes the header), closing a file still open. A failure logs one diagnostic line
    // (platform/Log.h) and leaves its reason in GetError(). A file is read whole
    // (ReadContents), so reading never waits on the disk after Open.
    bool Open(const std::string& path, bool bForReading);
    // Reading in two steps, for a reader that takes the file on one thread and the package on
    // another: ReadContents reads the regular file at `path` (platform/RegularFile.h, at most
    // BINFILE_MAX_FILE_SIZE bytes) and touches nothing else; false, with the diagnostic line
    // logged and `problem` saying why for the user ("no such file", "a named pipe, not a file",
    // ...). OpenContents then opens those bytes as Open does the file; `path` names it.
    static bool ReadContents(const std::string& path, std::vector<std::uint8_t>& contents,
                             std::string& problem);
    bool OpenContents(std::vector<std::uint8_t> contents, const std::string& path);
    EBinFileError GetError() const { return m_nError; }
    // Why the file of the last Open could not be read (BINFILE_OPEN_FAILED), for the user.
    const std::string& GetProblem() const { return m_problem; }
    // False when nothing is open.
    bool Close();
    bool IsOpen() const { return m_pFile != nullptr; }

    // The next string of the table, the first on the first call; null when the file is not open
    // for reading or the table has no further entry.
    const char* GetNextString();
    // Adds a string for the header written by the next Open for writing; false when the table
    // is full.
    bool AddString(const std::string& text);
    // The header bytes the strings added take when written, their lengths and the zero length
    // that ends them included; the writer leaves out those that do not fit behind the body.
    std::int64_t GetStringTableSize() const;

protected:
    // Read or write the parameter block, from offset 16 on. A ReadBody that returns false
    // marks the file unreadable.
    virtual bool ReadBody() { return true; }
    virtual bool WriteBody() { return true; }
    virtual void OnClose() {}

    // Reads a 32-bit value; a value whose bytes are not all in the file keeps its old value.
    void ReadInt32(std::int32_t& nValue);
    void ReadInt32s(std::int32_t* pValues, std::size_t nCount);
    bool WriteInt32(std::int32_t nValue);
    bool WriteInt32s(const std::int32_t* pValues, std::size_t nCount);
    // Reads up to nSize bytes at nOffset; the number of bytes read.
    std::size_t ReadAt(std::int64_t nOffset, void* pData, std::size_t nSize);
    bool WriteBytes(const void* pData, std::size_t nSize);
    bool Seek(std::int64_t nOffset);
    std::int64_t Tell() const;
    // Size of the open file when it was opened.
    std::int64_t GetFileSize() const { return m_nFileSize; }
    bool IsForReading() const { return m_bForReading; }

private:
    // Closes a file still open and forgets the last failure.
    void Begin();
    static std::string OpenErrorLine(const std::string& path);
    // Records the reason, logs `line` unless it is empty, closes the file; returns false.
    bool Fail(EBinFileError nError, const std::string& line);
    bool HasMagic();
    bool ReadHeader();
    bool WriteHeader();
    void ReadStringTable();
    bool WriteStringTable();
    void CloseFile();

    char m_szMagic[BINFILE_MAGIC_SIZE + 1] = {};
    bool m_bForReading = true;
    std::FILE* m_pFile = nullptr;
    std::vector<std::uint8_t> m_contents; // of a file open for reading, which m_pFile reads
    std::int64_t m_nFileSize = 0;
    std::vector<std::string> m_strings;
    std::size_t m_nNextString = 0;
    EBinFileError m_nError = BINFILE_OK;
    std::string m_problem;
};

} // namespace mirava
