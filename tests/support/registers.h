// Registers by name for expected traces. The offsets of the command-block
// registers come into the test namespace, so a register of any channel reads
// `channel.port(kOffsetStatusCommand)`; the secondary channel, where the drive
// sits unless the option word moves it, has its ports named outright.
#pragma once

#include <cstdint>

#include "device/ata.h"

namespace romburn::test {

using ata::kOffsetByteCountHigh;
using ata::kOffsetByteCountLow;
using ata::kOffsetData;
using ata::kOffsetDriveHead;
using ata::kOffsetFeaturesError;
using ata::kOffsetInterruptReason;
using ata::kOffsetStatusCommand;

namespace secondary {

inline constexpr std::uint16_t kData = ata::kSecondary.port(kOffsetData);
inline constexpr std::uint16_t kError = ata::kSecondary.port(kOffsetFeaturesError);  // Features when written
inline constexpr std::uint16_t kReason = ata::kSecondary.port(kOffsetInterruptReason);
inline constexpr std::uint16_t kCountLow = ata::kSecondary.port(kOffsetByteCountLow);
inline constexpr std::uint16_t kCountHigh = ata::kSecondary.port(kOffsetByteCountHigh);
inline constexpr std::uint16_t kDriveHead = ata::kSecondary.port(kOffsetDriveHead);
inline constexpr std::uint16_t kStatus = ata::kSecondary.port(kOffsetStatusCommand);  // Command when written
inline constexpr std::uint16_t kControl = ata::kSecondary.control;

}  // namespace secondary
}  // namespace romburn::test
