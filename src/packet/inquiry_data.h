// The standard INQUIRY data's identification fields: where each sits and
// how many bytes it has (ASCII, padded with blanks).
#pragma once

#include <cstddef>

namespace romburn::inquiry_data {

inline constexpr std::size_t kVendorOffset = 8;  // vendor identification
inline constexpr std::size_t kVendorLength = 8;
inline constexpr std::size_t kProductOffset = 16;  // product identification
inline constexpr std::size_t kProductLength = 16;
inline constexpr std::size_t kRevisionOffset = 32;  // product revision level
inline constexpr std::size_t kRevisionLength = 4;

}  // namespace romburn::inquiry_data
