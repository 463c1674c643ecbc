// Register values and sense codes the simulated devices post that the updater
// itself never names: the ATA abort bit, the reset signature's other
// registers, SCSI sense keys and additional sense codes.
#pragma once

#include <cstdint>

#include "device/ata.h"

namespace romburn::sim {

// Error register: command aborted (ATA disks answer unknown commands with it).
inline constexpr std::uint8_t kErrorAbort = 0x04;
// Error register after a reset: diagnostic code "no error detected".
inline constexpr std::uint8_t kErrorDiagnosticPassed = 0x01;

// Status values the devices post as whole bytes.
inline constexpr std::uint8_t kStatusBusy = ata::kStatusBsy;                                 // 0x80
inline constexpr std::uint8_t kStatusIdle = ata::kStatusDrdy | ata::kStatusDsc;              // 0x50
inline constexpr std::uint8_t kStatusTransfer = kStatusIdle | ata::kStatusDrq;               // 0x58
inline constexpr std::uint8_t kStatusCheck = kStatusIdle | ata::kStatusErr;                  // 0x51
inline constexpr std::uint8_t kStatusReadyErr = ata::kStatusDrdy | ata::kStatusErr;        // 0x41: a failed write, an unknown opcode

// Interrupt Reason values of the packet protocol phases.
inline constexpr std::uint8_t kReasonDataOut = 0x00;
inline constexpr std::uint8_t kReasonPacket = ata::kReasonCod;                    // 0x01
inline constexpr std::uint8_t kReasonDataIn = ata::kReasonIo;                     // 0x02
inline constexpr std::uint8_t kReasonStatus = ata::kReasonCod | ata::kReasonIo;   // 0x03

// Sector Count and Sector Number after a reset (both devices).
inline constexpr std::uint8_t kSignatureSectorCount = 0x01;
inline constexpr std::uint8_t kSignatureSectorNumber = 0x01;

// ATA commands a packet device aborts but answers with its signature.
inline constexpr std::uint8_t kCmdIdentifyDevice = 0xEC;

// Packet operation codes besides those the updater sends.
inline constexpr std::uint8_t kOpTestUnitReady = 0x00;

// SCSI sense keys.
inline constexpr std::uint8_t kSenseNone = 0x00;
inline constexpr std::uint8_t kSenseHardwareError = 0x04;
inline constexpr std::uint8_t kSenseIllegalRequest = 0x05;

// Additional sense codes.
inline constexpr std::uint8_t kAscNone = 0x00;
inline constexpr std::uint8_t kAscWriteError = 0x0C;
inline constexpr std::uint8_t kAscInvalidOpcode = 0x20;
inline constexpr std::uint8_t kAscInvalidFieldInCdb = 0x24;
inline constexpr std::uint8_t kAscInvalidFieldInParameterList = 0x26;

// Fixed-format sense data.
inline constexpr std::uint8_t kSenseResponseCurrent = 0x70;
inline constexpr std::uint8_t kSenseDataBytes = 18;
inline constexpr std::uint8_t kSenseAdditionalLength = kSenseDataBytes - 8;

// Standard inquiry data.
inline constexpr std::uint8_t kInquiryDataBytes = 36;
inline constexpr std::uint8_t kPeripheralCdRom = 0x05;
inline constexpr std::uint8_t kInquiryRemovable = 0x80;
inline constexpr std::uint8_t kInquiryResponseFormat = 0x02;
inline constexpr std::uint8_t kInquiryRevisionOffset = 32;

// Packet length in words.
inline constexpr std::size_t kPacketBytes = 12;
inline constexpr std::size_t kPacketWords = kPacketBytes / 2;

}  // namespace romburn::sim
