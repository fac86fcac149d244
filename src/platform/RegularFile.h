#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mirava {

// Files the user names (effect packages and their pictures, pictures to show, masks, manifests,
// models) are opened through these. A plain open of a FIFO waits for a writer for ever, and one
// of a terminal or a device may wait or take it over: here the open never waits for a writer,
// and what is not a regular file is refused before anything is read.

// A descriptor of the regular file at `path`, open for reading (closed on exec), or -1 with
// `problem` saying why in a few words: "no such file", "a folder, not a file", "a named pipe,
// not a file", "a device, not a file", "a socket, not a file", or the system's reason.
int OpenRegularFile(const std::string& path, std::string& problem);

// The whole regular file at `path` (OpenRegularFile). False with `problem` saying why when it
// cannot be opened, holds more than nMaxBytes ("larger than 64 MB") or cannot be read.
bool ReadRegularFile(const std::string& path, std::size_t nMaxBytes,
                     std::vector<std::uint8_t>& contents, std::string& problem);

} // namespace mirava
