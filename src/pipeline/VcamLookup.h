#pragma once

#include "platform/PrivateFolder.h"

#include <filesystem>
#include <optional>
#include <string>

namespace mirava {

// Names the virtual camera expects. Each user has a buffer and a lock of their own:
// the names are these followed by "-" and the effective user id ("/VCAMBUFFER-1000").
inline constexpr char VCAM_BUFFER_NAME[] = "/VCAMBUFFER";
inline constexpr char VCAM_EVENT_NAME[] = "/VCAMBUFFEREVENT";
std::string VcamBufferName();
std::string VcamEventName();
// The record, in the user's runtime folder, of the names in use instead of the well-known ones.
inline constexpr char VCAM_RECORD_FILE[] = "mirava-vcam-buffer";
// The lock file, beside the record, whose holder is the one writer feeding the user's buffer.
inline constexpr char VCAM_CLAIM_FILE[] = "mirava-vcam-writer";

// The shared-memory section and the semaphore of one buffer.
struct SVcamNames {
    std::string section;
    std::string event;
    bool operator==(const SVcamNames&) const = default;
};

// A name a buffer's object may have: at most 200 characters, "/" and then letters, digits, '-'
// and '_', so never a path out of /dev/shm and never too long for the system.
bool IsVcamObjectName(const std::string& name);
// What a program says of a name given as its `option` that is no such name; empty when it is one
// (or none is given).
std::string CheckGivenVcamName(const std::string& option, const std::string& name);

// Names given outright (a program's options), the well-known one in place of one not given;
// none when neither is given.
std::optional<SVcamNames> GivenVcamNames(const std::string& section, const std::string& event);

// What a reader should open.
struct SVcamFound {
    SVcamNames names;
    bool bPublished = false; // the record's names, else the well-known ones
    std::string note;        // the record followed, or why one that is there is not; else empty
};

// Where the virtual camera's buffer is, for the writer and every reader alike.
//
// Normally at the user's well-known names. Anyone can predict those, so another user may have
// taken one before the writer starts. The writer then makes a pair of names nobody can guess and
// publishes them in the record VCAM_RECORD_FILE of the user's runtime folder ($XDG_RUNTIME_DIR),
// which only the user can write: two lines, "buffer=NAME" and "event=NAME". A reader follows the
// record only when the folder and the record are this user's alone and the section it names
// still exists as this user's alone; a record left behind by a writer that did not end cleanly
// names a section that is gone, or is replaced by the next writer. Any thread; no state.
class CVcamLookup {
public:
    CVcamLookup(SVcamNames wellKnown, std::filesystem::path runtimeFolder);
    // VcamBufferName(), VcamEventName() and $XDG_RUNTIME_DIR (none when unset).
    static CVcamLookup ForThisUser();

    const SVcamNames& GetWellKnown() const { return m_wellKnown; }
    std::filesystem::path GetRecordPath() const { return m_runtimeFolder / VCAM_RECORD_FILE; }

    // Readers: the published names when the record is to be followed, else the well-known ones.
    SVcamFound Find() const;

    // Writer: the well-known names followed by "-" and the same random token; empty names when
    // the random source fails.
    SVcamNames MakePrivateNames() const;
    // Writer: publishes `names`, replacing any record. The record written, or nothing, and
    // `problem` says why.
    std::optional<SFileIdentity> Publish(const SVcamNames& names, std::string& problem) const;
    // Writer: removes the record when it is still the one `published` wrote.
    void Withdraw(const SFileIdentity& published) const;
    // Writer at the well-known names: removes any record, which would send readers elsewhere.
    void RemoveRecord() const;
    // Writer: the lock file whose holder feeds the user's buffer, in the runtime folder; none
    // when there is no runtime folder of this user's alone.
    std::optional<std::filesystem::path> GetWriterClaim() const;

private:
    SVcamNames m_wellKnown;
    std::filesystem::path m_runtimeFolder;
};

} // namespace mirava
