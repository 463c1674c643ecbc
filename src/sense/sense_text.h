// The drive's REQUEST SENSE data in words: sense key, additional sense code
// and qualifier, named by libsgutils2 (sg3_utils), the SCSI tables that
// Debian keeps up to date with the T10 lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace romburn::sense {

// One line for the person at the console, without a line break, e.g.
// "the drive reports: Illegal Request: Invalid command operation code (ASC 20h, ASCQ 00h)".
// Empty, invalid or truncated sense data is said to be so.
std::string describe(std::span<const std::uint8_t> sense);

}  // namespace romburn::sense
