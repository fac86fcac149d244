#pragma once

#include "platform/PrivateFolder.h"

#include <string>

namespace mirava {

// The bell of the running copy: a Unix stream socket in the folder of the instance lock, which
// must be this user's alone. A copy started while another runs rings it, and the running copy
// brings its window to the front.
inline constexpr char INSTANCE_BELL_NAME[] = "Mirava.bell";
// What a ring says, one line.
inline constexpr char INSTANCE_BELL_RING[] = "show\n";

// Rings the bell in `folder`: connects to it and says INSTANCE_BELL_RING. False, ringing nothing,
// when the folder is not open, the bell is no socket of this user's alone, or nobody listens.
// Never waits on the listener: a socket's connect and a short write return at once.
bool RingInstanceBell(const CPrivateFolder& folder);

} // namespace mirava
