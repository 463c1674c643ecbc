// The two lines of the kernel's /proc files the medium reads: a block
// device of /proc/devices ("  2 fd") and MemTotal of /proc/meminfo
// ("MemTotal:   14620 kB"). Each is read as the kernel writes it and, for
// any other text, as the C library's scanf reads "%u %31s" and
// "MemTotal: %lu kB", without carrying scanf into the medium's program.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace romburn::medium {

// Whether a line of /proc/devices gives a major number and then the device
// `name`: blanks, an optional sign, decimal digits, blanks, then the name as
// the whole next word (up to a blank or the line's end).
bool names_device(std::string_view line, std::string_view name);

// The figure of a /proc/meminfo line that starts "MemTotal:" (then blanks,
// an optional sign and decimal digits), or nullopt for any other line. A
// minus sign wraps it round (as for unsigned types), and a figure beyond 64
// bits reads as the largest one.
std::optional<std::uint64_t> mem_total_kb(std::string_view line);

}  // namespace romburn::medium
