/*
 * Answers the packets that a simulated CD-ROM drive receives and keeps its flash contents.
 * packet() picks a handler by opcode, and the handler returns a reply that describes the data
 * phase and the closing status for the transport to play out. Each completion also replaces the
 * stored sense, which a following REQUEST SENSE reports and clears. A flash write takes two steps:
 * flash_write() checks the packet and notes the announced sum, then data_out_complete() checks the
 * received image against it before the flash changes.
 */
#include "sim/atapi_drive.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "image/layout.h"
#include "packet/inquiry_data.h"

namespace romburn::sim {
namespace {

// Byte positions in the packets this drive understands.
constexpr std::size_t kCdbAllocationHigh = 3;
constexpr std::size_t kCdbAllocationLow = 4;
constexpr std::size_t kFlashCdbDriveCode = 2;
constexpr std::size_t kFlashCdbRomSize = 4;
constexpr std::size_t kFlashCdbSum = 6;

constexpr std::array<char, inquiry_data::kVendorLength> kVendor{'R', 'O', 'M', 'B', 'U', 'R', 'N', ' '};
constexpr std::array<char, inquiry_data::kProductLength> kProduct{'S', 'I', 'M', ' ', 'C', 'D', '-', 'R',
                                                                  'O', 'M', ' ', 'Q', 'X', '7', '2', '8'};

// Flash cells that were never programmed read as all ones.
constexpr std::uint8_t kErasedByte = 0xFF;

constexpr Sense kNoSense{};
constexpr Sense kInvalidOpcode{kSenseIllegalRequest, kAscInvalidOpcode, 0};
constexpr Sense kInvalidFieldInCdb{kSenseIllegalRequest, kAscInvalidFieldInCdb, 0};
constexpr Sense kInvalidParameter{kSenseIllegalRequest, kAscInvalidFieldInParameterList, 0};
constexpr Sense kWriteError{kSenseHardwareError, kAscWriteError, 0};
constexpr Sense kMediumNotPresent{kSenseNotReady, kAscMediumNotPresent, 0};
constexpr Sense kLbaOutOfRange{kSenseIllegalRequest, kAscLbaOutOfRange, 0};

// Most significant byte first: bytes 01h 00h allow 256 bytes. INQUIRY and REQUEST SENSE both cut
// their data to this.
std::uint16_t allocation_length(const Packet& cdb) {
    return static_cast<std::uint16_t>((cdb[kCdbAllocationHigh] << 8) | cdb[kCdbAllocationLow]);
}

// Least significant byte first, the reverse of allocation_length(): bytes 00h 40h give 4000h.
std::uint16_t word_at(const Packet& cdb, std::size_t offset) {
    return static_cast<std::uint16_t>(cdb[offset] | (cdb[offset + 1] << 8));
}

// Runs in the constructor's initialiser for flash_, so a ROM of a wrong size throws before the
// transport is built.
std::vector<std::uint8_t> checked_rom(std::vector<std::uint8_t> rom) {
    if (rom.size() != image::kImage64K && rom.size() != image::kImage128K) {
        throw std::invalid_argument("flash ROM must be 65536 or 131072 bytes, not " + std::to_string(rom.size()));
    }
    return rom;
}

}  // namespace

std::vector<std::uint8_t> builtin_rom() {
    image::ImageFields fields;
    fields.drive_code = {'Q', 'X'};
    fields.rom_size = {0x00, 0x40};
    fields.version = {'1', '.', '0', '0'};
    std::vector<std::uint8_t> rom(image::kImage64K, kErasedByte);
    image::write_fields(rom, image::Layout::Standard, fields);
    return rom;
}

// Members are initialised in the order the class declares them, so behaviour_ is bound before
// transport_ takes it. The fields are read in the body because drive_code_ and revision_ are
// declared after transport_, and their own initialisers would wipe values set any earlier.
AtapiDrive::AtapiDrive(DriveSetup setup)
    : flash_(checked_rom(std::move(setup.rom))),
      disc_(std::move(setup.disc)),
      layout_(setup.layout),
      behaviour_(behaviour_of(setup.fault)),
      transport_(*this, setup.timing, behaviour_) {
    firmware_started();
}

// Only the pending sense is lost; flash, identity and counters survive a reset.
void AtapiDrive::reset() { sense_ = kNoSense; }

void AtapiDrive::firmware_started() {
    // The running firmware names itself by the fields in its own flash.
    const image::ImageFields fields = image::read_fields(flash_, layout_);
    // These copies are what INQUIRY and the flash-write check use. After a flash write they keep
    // the old firmware's values until this method runs again, since data_out_complete() changes
    // flash_ alone.
    drive_code_ = fields.drive_code;
    revision_ = fields.version;
}

PacketReply AtapiDrive::packet(const Packet& cdb) {
    // Counted and kept before the lookup, so packets that end in an error show up here too.
    ++packets_received_;
    last_packet_ = cdb;
    struct Handler {
        std::uint8_t opcode;
        PacketReply (AtapiDrive::*run)(const Packet&);
    };
    static constexpr std::array<Handler, 4> kHandlers{{
        {ata::kOpRequestSense, &AtapiDrive::request_sense},
        {ata::kOpInquiry, &AtapiDrive::inquiry},
        {ata::kOpFlashWrite, &AtapiDrive::flash_write},
        {ata::kOpRead10, &AtapiDrive::read10},
    }};
    for (const Handler& handler : kHandlers) {
        if (handler.opcode == cdb[0]) return (this->*handler.run)(cdb);
    }
    // An opcode the drive does not know ends with DRDY and ERR, without DSC,
    // as QEMU's IDE ATAPI drive ends it.
    return check_condition(kInvalidOpcode, ata::kStatusReadyErr);
}

// Every completion goes through here, so the sense always belongs to the latest command that
// ended. A success passes kNoSense and thereby clears it.
Completion AtapiDrive::completion_for(const Sense& sense, std::uint8_t status) {
    sense_ = sense;
    Completion completion;
    completion.status = status;
    // CHECK CONDITION: the sense key in the upper half of Error.
    completion.error = static_cast<std::uint8_t>(sense.key << 4);
    return completion;
}

PacketReply AtapiDrive::check_condition(const Sense& sense, std::uint8_t status, std::uint8_t extra_error_bits) {
    PacketReply reply;
    reply.completion = completion_for(sense, status);
    // Added afterwards because completion_for() sets the whole Error byte: key 5 gives 50h, and
    // with bit 0 it becomes 51h.
    reply.completion.error = static_cast<std::uint8_t>(reply.completion.error | extra_error_bits);
    return reply;
}

PacketReply AtapiDrive::good() {
    PacketReply reply;
    reply.completion = completion_for(kNoSense, ata::kStatusReadySeek);
    return reply;
}

PacketReply AtapiDrive::inquiry(const Packet& cdb) {
    std::vector<std::uint8_t> data(kInquiryDataBytes, 0);
    data[0] = kPeripheralCdRom;
    data[1] = kInquiryRemovable;
    data[3] = kInquiryResponseFormat;
    data[4] = kInquiryDataBytes - 5;  // additional length: bytes after byte 4
    std::copy(kVendor.begin(), kVendor.end(), data.begin() + inquiry_data::kVendorOffset);
    std::copy(kProduct.begin(), kProduct.end(), data.begin() + inquiry_data::kProductOffset);
    std::copy(revision_.begin(), revision_.end(), data.begin() + inquiry_data::kRevisionOffset);

    PacketReply reply = good();
    reply.phase = PacketReply::Phase::DataIn;
    // The fault's INQUIRY knobs shape the data-in phase of INQUIRY alone.
    reply.data_in_block_bytes = behaviour_.inquiry_block_bytes;
    reply.busy_between_blocks = behaviour_.inquiry_busy_between_blocks;
    // The fault's length comes first and may shorten the data or pad it with zeros; the host's
    // allocation length can then only shorten it. Byte 4 was filled in for the full
    // kInquiryDataBytes and follows neither change.
    data.resize(behaviour_.inquiry_length);
    data.resize(std::min<std::size_t>(data.size(), allocation_length(cdb)));
    reply.data = std::move(data);
    return reply;
}

PacketReply AtapiDrive::request_sense(const Packet& cdb) {
    std::vector<std::uint8_t> data(kSenseDataBytes, 0);
    data[0] = kSenseResponseCurrent;
    // Copied out before good() runs below, which overwrites sense_. A second REQUEST SENSE in a
    // row therefore reports no sense.
    data[kSenseKeyOffset] = sense_.key;
    data[kSenseAdditionalLengthOffset] = kSenseAdditionalLength;
    data[kSenseAscOffset] = sense_.asc;
    data[kSenseAscqOffset] = sense_.ascq;
    data.resize(std::min<std::size_t>(data.size(), allocation_length(cdb)));
    // Reporting the sense is a successful command: it clears the sense.
    PacketReply reply = good();
    reply.phase = PacketReply::Phase::DataIn;
    reply.data = std::move(data);
    return reply;
}

// Bytes 2 and 3 must match the running firmware's drive code, and the size in bytes 4 and 5 must
// equal this flash exactly, so a 64 KB drive refuses a 128 KB image. Refused packets are counted
// as well.
PacketReply AtapiDrive::flash_write(const Packet& cdb) {
    ++flash_write_packets_;
    const bool code_matches =
        cdb[kFlashCdbDriveCode] == drive_code_[0] && cdb[kFlashCdbDriveCode + 1] == drive_code_[1];
    // Widened to 32 bits before multiplying, as even 65536 bytes would not fit in 16.
    const std::uint32_t announced_bytes = std::uint32_t{word_at(cdb, kFlashCdbRomSize)} * image::kRomSizeUnitBytes;
    if (behaviour_.refuse_flash_write || !code_matches || announced_bytes != flash_.size()) {
        // Refused before any data moves: Error bit 0 along with the sense key.
        return check_condition(kInvalidFieldInCdb, ata::kStatusReadySeekErr, ata::kErrorBit0);
    }
    // Held until data_out_complete() compares it with the sum of the bytes that arrived.
    announced_sum_ = word_at(cdb, kFlashCdbSum);
    image_bytes_received_ = 0;
    image_sum_received_ = 0;
    // good() is not used: the command is still open, so the earlier sense stays until the data-out
    // phase completes.
    PacketReply reply;
    reply.phase = behaviour_.hang_after_flash_packet ? PacketReply::Phase::Hang : PacketReply::Phase::DataOut;
    reply.data_out_bytes = static_cast<std::uint32_t>(flash_.size());
    reply.data_out_block_bytes = ata::kFlashBlockBytes;
    return reply;
}

PacketReply AtapiDrive::read10(const Packet& cdb) {
    if (disc_.empty()) return check_condition(kMediumNotPresent, ata::kStatusReadyErr);
    // READ (10): the logical block address in bytes 2 to 5, the count of
    // blocks in bytes 7 and 8, both most significant byte first.
    const std::uint32_t lba = (std::uint32_t{cdb[2]} << 24) | (std::uint32_t{cdb[3]} << 16) |
                              (std::uint32_t{cdb[4]} << 8) | std::uint32_t{cdb[5]};
    const std::uint32_t blocks = (std::uint32_t{cdb[7]} << 8) | std::uint32_t{cdb[8]};
    // 64-bit arithmetic keeps a high block address from wrapping round to a small offset that
    // would pass the range check.
    const std::uint64_t first = std::uint64_t{lba} * ata::kCdBlockBytes;
    const std::uint64_t bytes = std::uint64_t{blocks} * ata::kCdBlockBytes;
    // The end may touch the end of the disc but not pass it. With 10 blocks on the disc, block 9
    // with a count of 1 is read, and with a count of 2 it is refused. A count of 0 at block 10
    // passes and returns no data.
    if (first + bytes > disc_.size()) return check_condition(kLbaOutOfRange, ata::kStatusReadyErr);
    PacketReply reply = good();
    reply.phase = PacketReply::Phase::DataIn;
    reply.data.assign(disc_.begin() + static_cast<std::ptrdiff_t>(first),
                      disc_.begin() + static_cast<std::ptrdiff_t>(first + bytes));
    return reply;
}

// Both failures return before flash_ is touched, so the old image stays whole. A wrong sum is
// reported ahead of a simulated write error.
Completion AtapiDrive::data_out_complete(std::span<const std::uint8_t> data) {
    image_bytes_received_ = static_cast<std::uint32_t>(data.size());
    image_sum_received_ = image::byte_sum(data, data.size());
    if (image_sum_received_ != announced_sum_) return completion_for(kInvalidParameter, ata::kStatusReadySeekErr);
    if (behaviour_.write_fails) return completion_for(kWriteError, ata::kStatusReadyErr);
    flash_.assign(data.begin(), data.end());
    // Must follow the assignment: a signal handler that sees the flag set relies on flash_ being
    // complete.
    flash_programmed_ = true;
    // The fault chooses this status, so the host may be shown something other than the usual
    // ending although the flash is already programmed.
    Completion completion = completion_for(kNoSense, behaviour_.success_status);
    completion.restart = true;
    return completion;
}

}  // namespace romburn::sim
