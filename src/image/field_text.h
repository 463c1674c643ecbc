// Image field bytes as a person reads them: in double quotes, printable
// ASCII as it is, anything else as \xNN. romburn-info's report and the
// updater's notes on a refused image show the fields the same way.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace romburn::image {

std::string quoted(std::span<const std::uint8_t> bytes);

// The two bytes of a little-endian word in file order.
std::array<std::uint8_t, 2> bytes_of(std::uint16_t word);

}  // namespace romburn::image
