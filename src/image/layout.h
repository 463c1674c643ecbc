// Offsets of the identification fields inside a flash ROM image.
#pragma once

#include <cstdint>

namespace romburn::image {

// Standard layout: ROM size, version, drive code from 0xFFC6 to 0xFFCD.
inline constexpr std::uint32_t kStdRomSizeOffset = 0xFFC6;
inline constexpr std::uint32_t kStdVersionOffset = 0xFFC8;
inline constexpr std::uint32_t kStdDriveCodeOffset = 0xFFCC;

// N layout (drive variant with an NEC IC): drive code, ROM size, version
// from 0xDFEE to 0xDFF5.
inline constexpr std::uint32_t kNDriveCodeOffset = 0xDFEE;
inline constexpr std::uint32_t kNRomSizeOffset = 0xDFF0;
inline constexpr std::uint32_t kNVersionOffset = 0xDFF2;

// The ROM size word counts units of 4 bytes; only its high byte counts.
inline constexpr std::uint16_t kRomSizeMask = 0xFF00;
inline constexpr std::uint16_t kRomSize128K = 0x8000;  // the one value that loads and sends 128 KB

inline constexpr std::uint32_t kImage64K = 65536;
inline constexpr std::uint32_t kImage128K = 131072;

}  // namespace romburn::image
