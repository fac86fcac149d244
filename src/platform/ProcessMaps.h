#pragma once

#include <sys/types.h>

namespace mirava {

// Whether a process of this user other than this one maps the file (device and inode) and is not
// at this moment blocked waiting on a futex inside that mapping, that is, on a lock kept there:
// such a process may be holding the lock. /proc/<pid>/maps tells who maps the file and
// /proc/<pid>/task/<tid>/syscall who waits. Processes whose maps cannot be read count as not
// mapping it; a process whose threads cannot be read counts as not waiting. Other users'
// processes are not looked at.
bool IsMappedByOtherProcessNotWaitingOnIt(dev_t nDevice, ino_t nInode);

} // namespace mirava
