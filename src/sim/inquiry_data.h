// The simulated drive's standard INQUIRY data: its length, the fields it
// fills and where the firmware revision sits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace romburn::sim {

inline constexpr std::uint8_t kInquiryDataBytes = 36;
inline constexpr std::uint8_t kPeripheralCdRom = 0x05;
inline constexpr std::uint8_t kInquiryRemovable = 0x80;
inline constexpr std::uint8_t kInquiryResponseFormat = 0x02;
inline constexpr std::size_t kInquiryVendorOffset = 8;
inline constexpr std::size_t kInquiryProductOffset = 16;
inline constexpr std::size_t kInquiryRevisionOffset = 32;

}  // namespace romburn::sim
