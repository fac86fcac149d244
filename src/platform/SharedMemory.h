#pragma once

#include "platform/ObjectAccess.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mirava {

// A named POSIX shared-memory section mapped into this process (shm_open + mmap). Owner-only
// permissions. Not thread-safe; one owner thread.
class CSharedMemory {
public:
    CSharedMemory() = default;
    ~CSharedMemory();
    CSharedMemory(const CSharedMemory&) = delete;
    CSharedMemory& operator=(const CSharedMemory&) = delete;

    // Opens the section `name` if it exists, else creates it with `nCreateSize` bytes (mode 0600),
    // then maps its first `nMapSize` bytes read-write. A section smaller than `nMapSize` is refused
    // (touching pages past its end would kill the process), with errno set to EINVAL. So is a
    // section that is not this user's alone (IsPrivateToUser), with errno set to EPERM.
    // Returns false with errno set on failure; nothing stays open then.
    bool OpenOrCreate(const std::string& name, std::size_t nCreateSize, std::size_t nMapSize);
    // As OpenOrCreate, but only a section made now is used: one that exists already fails with
    // errno set to EEXIST.
    bool CreateNew(const std::string& name, std::size_t nCreateSize, std::size_t nMapSize);
    // As OpenOrCreate, but only a section that exists is used: none fails with errno set to
    // ENOENT, and nothing is made.
    bool OpenExisting(const std::string& name, std::size_t nMapSize);
    void Close();
    // Removes the name `name`; mappings of the section stay valid until they are closed.
    static void Remove(const std::string& name);
    // Who owns the section `name` and who else may open it; none when it does not exist.
    static std::optional<SObjectAccess> FindAccess(const std::string& name);

    std::uint8_t* GetView() const { return m_pView; }
    std::size_t GetMappedSize() const { return m_nMapSize; }
    bool IsOpen() const { return m_pView != nullptr; }
    // Whether OpenOrCreate made the section rather than finding it.
    bool WasCreated() const { return m_bCreated; }
    // Who owns the section the last OpenOrCreate refused as not this user's alone; none otherwise.
    const std::optional<SObjectAccess>& GetRefusedAccess() const { return m_refusedAccess; }

private:
    bool Open(const std::string& name, std::size_t nCreateSize, std::size_t nMapSize,
              EOpenMode eMode);

    std::uint8_t* m_pView = nullptr;
    std::size_t m_nMapSize = 0;
    bool m_bCreated = false;
    std::optional<SObjectAccess> m_refusedAccess;
};

} // namespace mirava
