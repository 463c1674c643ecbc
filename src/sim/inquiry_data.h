// The simulated drive's standard INQUIRY data: its length and the fields it
// fills (the identification fields sit as packet/inquiry_data.h places them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace romburn::sim {

inline constexpr std::uint8_t kInquiryDataBytes = 36;
inline constexpr std::uint8_t kPeripheralCdRom = 0x05;
inline constexpr std::uint8_t kInquiryRemovable = 0x80;
inline constexpr std::uint8_t kInquiryResponseFormat = 0x02;

}  // namespace romburn::sim
