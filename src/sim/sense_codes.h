// SCSI sense data as the simulated drive keeps and reports it: sense keys,
// additional sense codes and the fixed-format layout of REQUEST SENSE data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace romburn::sim {

// Sense keys.
inline constexpr std::uint8_t kSenseNone = 0x00;
inline constexpr std::uint8_t kSenseNotReady = 0x02;
inline constexpr std::uint8_t kSenseHardwareError = 0x04;
inline constexpr std::uint8_t kSenseIllegalRequest = 0x05;

// Additional sense codes.
inline constexpr std::uint8_t kAscNone = 0x00;
inline constexpr std::uint8_t kAscWriteError = 0x0C;
inline constexpr std::uint8_t kAscInvalidOpcode = 0x20;
inline constexpr std::uint8_t kAscInvalidFieldInCdb = 0x24;
inline constexpr std::uint8_t kAscInvalidFieldInParameterList = 0x26;
inline constexpr std::uint8_t kAscLbaOutOfRange = 0x21;
inline constexpr std::uint8_t kAscMediumNotPresent = 0x3A;

// Fixed-format sense data: response code, length and field positions.
inline constexpr std::uint8_t kSenseResponseCurrent = 0x70;
inline constexpr std::uint8_t kSenseDataBytes = 18;
inline constexpr std::uint8_t kSenseAdditionalLength = kSenseDataBytes - 8;
inline constexpr std::size_t kSenseKeyOffset = 2;
inline constexpr std::size_t kSenseAdditionalLengthOffset = 7;
inline constexpr std::size_t kSenseAscOffset = 12;
inline constexpr std::size_t kSenseAscqOffset = 13;

}  // namespace romburn::sim
