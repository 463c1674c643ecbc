// The notes for a person when the image steps refuse an image: which file or
// field, what the file holds and what the updater needs. Each returns whole
// lines for standard error; the console text of the refusal is the
// updater's own and stays as it is. The drive is not touched by any image
// step, so each note says its firmware is as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/layout.h"

namespace romburn::image {

enum class Field { DriveCode, RomSize, Version };

// Bytes in the open image file (0 when the system cannot say).
std::uint64_t file_bytes(std::FILE* file);

// The image could not be opened: its name and the system's reason.
std::string open_note(const char* name, const char* reason);
// A field read beyond the end of the file.
std::string short_field_note(Layout layout, Field field, std::uint64_t file_bytes);
// The ROM size word asks for a byte sum over more bytes than the file holds.
std::string short_sum_note(Layout layout, std::uint16_t rom_size, std::uint32_t sum_bytes, std::uint64_t file_bytes);
// The load of the first (or, for a 128 KB image, the second) 64 KB ran
// past the end of the file.
std::string short_load_note(Layout layout, bool second, std::uint16_t rom_size, std::uint64_t file_bytes);

}  // namespace romburn::image
