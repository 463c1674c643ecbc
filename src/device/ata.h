// ATA/ATAPI task-file registers, bits and command bytes used by the updater.
#pragma once

#include <cstdint>

namespace romburn::ata {

// Port numbers of the legacy IDE channels (command block base + offset).
inline constexpr std::uint16_t kPrimaryBase = 0x1F0;
inline constexpr std::uint16_t kSecondaryBase = 0x170;
inline constexpr std::uint16_t kPrimaryControl = 0x3F6;
inline constexpr std::uint16_t kSecondaryControl = 0x376;

// Offsets of the command-block registers from the channel base.
inline constexpr std::uint16_t kOffsetData = 0;
inline constexpr std::uint16_t kOffsetFeaturesError = 1;
inline constexpr std::uint16_t kOffsetInterruptReason = 2;  // Sector Count in ATA
inline constexpr std::uint16_t kOffsetSectorNumber = 3;     // never touched
inline constexpr std::uint16_t kOffsetByteCountLow = 4;
inline constexpr std::uint16_t kOffsetByteCountHigh = 5;
inline constexpr std::uint16_t kOffsetDriveHead = 6;
inline constexpr std::uint16_t kOffsetStatusCommand = 7;

// Status register bits.
inline constexpr std::uint8_t kStatusBsy = 0x80;
inline constexpr std::uint8_t kStatusDrdy = 0x40;
inline constexpr std::uint8_t kStatusDsc = 0x10;
inline constexpr std::uint8_t kStatusDrq = 0x08;
inline constexpr std::uint8_t kStatusErr = 0x01;

// Final Status values the completion check compares as whole bytes.
inline constexpr std::uint8_t kFinalIdle = 0x00;
inline constexpr std::uint8_t kFinalReady = kStatusDrdy;                           // 0x40
inline constexpr std::uint8_t kFinalReadyErr = kStatusDrdy | kStatusErr;           // 0x41
inline constexpr std::uint8_t kFinalReadySeekErr = kStatusDrdy | kStatusDsc | kStatusErr;  // 0x51

// Error register bit tested after the flash-write packet.
inline constexpr std::uint8_t kErrorBit0 = 0x01;

// Interrupt Reason bits.
inline constexpr std::uint8_t kReasonCod = 0x01;
inline constexpr std::uint8_t kReasonIo = 0x02;

// Drive/Head values: bits 7 and 5 set, bit 4 the device bit.
inline constexpr std::uint8_t kSelectMaster = 0xA0;
inline constexpr std::uint8_t kSelectSlave = 0xB0;
inline constexpr std::uint8_t kDriveHeadDeviceBit = 0x10;

// Device Control: nIEN (bit 1) and bit 3 set, SRST (bit 2) clear.
inline constexpr std::uint8_t kControlNien = 0x02;
inline constexpr std::uint8_t kControlSrst = 0x04;
inline constexpr std::uint8_t kControlBit3 = 0x08;
inline constexpr std::uint8_t kControlMaskInterrupt = kControlBit3 | kControlNien;  // 0x0A

// Commands.
inline constexpr std::uint8_t kCmdDeviceReset = 0x08;
inline constexpr std::uint8_t kCmdPacket = 0xA0;

// ATAPI signature in Byte Count High/Low after a reset.
inline constexpr std::uint8_t kSignatureHigh = 0xEB;
inline constexpr std::uint8_t kSignatureLow = 0x14;
inline constexpr std::uint16_t kSignature = 0xEB14;

// Byte count limit written before every packet (same pair as the signature).
inline constexpr std::uint8_t kByteCountLimitLow = 0x14;
inline constexpr std::uint8_t kByteCountLimitHigh = 0xEB;

// Features written before every packet: no DMA, no overlap.
inline constexpr std::uint8_t kFeaturesPio = 0x00;

// Packet operation codes.
inline constexpr std::uint8_t kOpRequestSense = 0x03;
inline constexpr std::uint8_t kOpInquiry = 0x12;
inline constexpr std::uint8_t kOpFlashWrite = 0xC7;  // vendor specific

// Data-out block the drive asks for during the flash write.
inline constexpr std::uint16_t kFlashBlockBytes = 0x1000;

}  // namespace romburn::ata
