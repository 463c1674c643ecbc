// The mark that romburn-mkimage writes into every sample image it makes: a
// fixed text at the start of the image that no drive's firmware carries by
// chance. romburn on real ports and the boot medium refuse a marked image
// before the first port access; the simulated PC takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace romburn::image {

// The mark's bytes, from the image's first byte on (no terminating zero).
inline constexpr std::string_view kSampleMark = "ROMBURN-MKIMAGE SAMPLE IMAGE: NOT FIRMWARE FOR ANY DRIVE.";
inline constexpr std::size_t kSampleMarkOffset = 0;

// True when the image's bytes carry the whole mark at its offset.
bool carries_sample_mark(std::span<const std::uint8_t> image);

// True when the file at `path` carries the mark; a file that cannot be
// opened, is not a regular file or is too short for the mark carries none.
bool file_is_sample(const char* path);

// Writes the mark at its offset, as far as the image reaches.
void write_sample_mark(std::span<std::uint8_t> image);

}  // namespace romburn::image
