// The notes for a person where the updater's own text ends a run, or goes
// on, without saying why: a name that is a path, an option word that names
// no drive position, no ATAPI signature after the reset, a drive that
// already carries the image's version, and the Linux facts after the usage
// screen. Each returns whole lines for standard error (empty: no note); the
// console text and the exit status are the updater's own.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace romburn {

// A first word over 12 characters: when it is a path, how to give the name.
std::string long_name_note(const char* word);

// The option word as typed: a note when it is none of the eight position
// words in either case, saying what it selects all the same.
std::string option_note(const char* option, bool primary, bool slave, bool n_layout);

// What the Byte Count registers held after the reset instead of the ATAPI
// signature, at the selected position, and the option words of the others.
std::string no_signature_note(bool primary, bool slave, std::uint8_t byte_count_high, std::uint8_t byte_count_low);

// The drive's revision (INQUIRY bytes 32 to 35, zero-padded) equals the
// image's version words: the write goes on, and says so.
std::string same_version_note(const std::array<char, 5>& drive_revision, std::uint16_t rom_version12,
                              std::uint16_t rom_version34);

// After the usage screen: where the image is looked up, the manual page,
// --version.
std::string usage_note();

}  // namespace romburn
