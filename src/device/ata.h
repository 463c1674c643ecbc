// ATA/ATAPI task-file registers, bits and command bytes used by the updater.
#pragma once

#include <cstdint>

namespace romburn::ata {

// Offsets of the command-block registers from the channel base.
inline constexpr std::uint16_t kOffsetData = 0;
inline constexpr std::uint16_t kOffsetFeaturesError = 1;
inline constexpr std::uint16_t kOffsetInterruptReason = 2;  // Sector Count in ATA
inline constexpr std::uint16_t kOffsetSectorNumber = 3;     // never touched
inline constexpr std::uint16_t kOffsetByteCountLow = 4;
inline constexpr std::uint16_t kOffsetByteCountHigh = 5;
inline constexpr std::uint16_t kOffsetDriveHead = 6;
inline constexpr std::uint16_t kOffsetStatusCommand = 7;
inline constexpr std::uint16_t kCommandBlockPorts = 8;

// One legacy IDE channel: its command block (base to base + 7) and its
// Device Control / Alternate Status port.
struct Channel {
    std::uint16_t base;
    std::uint16_t control;

    constexpr std::uint16_t port(std::uint16_t offset) const { return static_cast<std::uint16_t>(base + offset); }
    constexpr std::uint16_t last() const { return port(kCommandBlockPorts - 1); }
    constexpr bool in_command_block(std::uint16_t p) const { return p >= base && p <= last(); }
    constexpr bool owns(std::uint16_t p) const { return in_command_block(p) || p == control; }
    constexpr bool operator==(const Channel&) const = default;
};

inline constexpr Channel kPrimary{0x1F0, 0x3F6};
inline constexpr Channel kSecondary{0x170, 0x376};

// Status register bits.
inline constexpr std::uint8_t kStatusBsy = 0x80;
inline constexpr std::uint8_t kStatusDrdy = 0x40;
inline constexpr std::uint8_t kStatusDsc = 0x10;
inline constexpr std::uint8_t kStatusDrq = 0x08;
inline constexpr std::uint8_t kStatusErr = 0x01;

// Whole Status bytes, named by the bits they carry. The completion check
// compares the final Status against the first four as whole bytes.
inline constexpr std::uint8_t kStatusNoBits = 0x00;                                         // 0x00
inline constexpr std::uint8_t kStatusReady = kStatusDrdy;                                   // 0x40
inline constexpr std::uint8_t kStatusReadyErr = kStatusDrdy | kStatusErr;                   // 0x41
inline constexpr std::uint8_t kStatusReadySeekErr = kStatusDrdy | kStatusDsc | kStatusErr;  // 0x51
inline constexpr std::uint8_t kStatusReadySeek = kStatusDrdy | kStatusDsc;                  // 0x50
inline constexpr std::uint8_t kStatusReadySeekDrq = kStatusReadySeek | kStatusDrq;          // 0x58
inline constexpr std::uint8_t kStatusBusy = kStatusBsy;                                     // 0x80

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
// IDENTIFY DEVICE: an ATA disk answers with 256 words on DRQ; a packet
// device, or a position where nothing is, aborts it.
inline constexpr std::uint8_t kCmdIdentifyDevice = 0xEC;
inline constexpr std::uint16_t kIdentifyWords = 256;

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
inline constexpr std::uint8_t kOpRead10 = 0x28;
// A CD's logical blocks.
inline constexpr std::uint16_t kCdBlockBytes = 2048;

// Data-out block the drive asks for during the flash write.
inline constexpr std::uint16_t kFlashBlockBytes = 0x1000;

}  // namespace romburn::ata
