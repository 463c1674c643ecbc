// The file that stands for the simulated drive's flash ROM: read at start,
// replaced as a whole (temporary file and rename) when the flash was
// programmed, so that an interrupted run never leaves half a ROM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace romburn::sim {

// The contents, or a one-line message when the file cannot be read or is
// not 65,536 or 131,072 bytes long.
std::variant<std::vector<std::uint8_t>, std::string> load_rom_file(const std::string& path);

// Replaces the file; a one-line message on failure, the file then unchanged.
std::optional<std::string> replace_rom_file(const std::string& path, const std::vector<std::uint8_t>& contents);

}  // namespace romburn::sim
