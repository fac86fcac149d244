#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace mirava {

// Who owns a named shared object (shared memory, semaphore) and who else may open it.
struct SObjectAccess {
    uid_t nOwner = 0;
    mode_t nMode = 0; // permission bits only
};

// Whether opening a named object may find one that exists, may make one, or both.
enum class EOpenMode { OPEN_OR_CREATE, CREATE_NEW, OPEN_EXISTING };

SObjectAccess AccessOf(const struct stat& info);
// The object is this user's alone: owned by the effective user, and neither group nor others
// may open it. Anything else was made by, or is open to, somebody who could read the frames in
// it or hold its lock.
bool IsPrivateToUser(const SObjectAccess& access);
// Owned by the effective user and writable by nobody else; others may read it. Enough for
// settings, which are no secret but must not be changed behind the user's back.
bool IsChangeableOnlyByUser(const SObjectAccess& access);
// "user 'alice' (uid 1001), mode 0666"; the uid alone when it has no name.
std::string DescribeAccess(const SObjectAccess& access);

} // namespace mirava
