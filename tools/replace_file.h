// Writes a whole file so that the path named ends up holding either all of the
// new bytes or exactly what it held before: the bytes go to a temporary file
// beside it, which is flushed to the disk and then renamed over it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace romburn::tools {

// Replaces the regular file `path` (or creates it) with `bytes`. An existing
// `path` that is not a regular file (a folder, FIFO, device, socket) is
// refused before anything is opened, so nothing blocks and no device is
// written; so is a symbolic link that leads to no file, which stays a link. Empty on success; otherwise one line naming
// `path` and the reason, and then `path` is as it was and no temporary file is left.
std::optional<std::string> replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace romburn::tools
