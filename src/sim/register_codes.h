// Task-file values the simulated devices post that the updater never names:
// the ATA abort bit, the reset signature's other registers, the Interrupt
// Reason of each packet phase, and the packet's length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/ata.h"

namespace romburn::sim {

// Error register: command aborted (ATA disks answer unknown commands with it).
inline constexpr std::uint8_t kErrorAbort = 0x04;
// Error register after a reset: diagnostic code "no error detected".
inline constexpr std::uint8_t kErrorDiagnosticPassed = 0x01;

// Interrupt Reason values of the packet protocol phases.
inline constexpr std::uint8_t kReasonDataOut = 0x00;
inline constexpr std::uint8_t kReasonPacket = ata::kReasonCod;                   // 0x01
inline constexpr std::uint8_t kReasonDataIn = ata::kReasonIo;                    // 0x02
inline constexpr std::uint8_t kReasonStatus = ata::kReasonCod | ata::kReasonIo;  // 0x03

// Sector Count and Sector Number after a reset (both devices).
inline constexpr std::uint8_t kSignatureSectorCount = 0x01;
inline constexpr std::uint8_t kSignatureSectorNumber = 0x01;

// Packet length in bytes and in Data-register words.
inline constexpr std::size_t kPacketBytes = 12;
inline constexpr std::size_t kPacketWords = kPacketBytes / 2;

}  // namespace romburn::sim
