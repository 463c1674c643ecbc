/*
 * Plays the part of a plain disk on a simulated IDE channel. Register writes are stored and read
 * back, while a command or the end of a soft reset sets Status and Error at once, with no
 * simulated time in between. The one transfer starts in command(), which raises DRQ, and is then
 * drained word by word through read_data().
 */
#include "sim/ata_disk.h"

namespace romburn::sim {
namespace {

constexpr std::uint16_t kIdentifyFixedDisk = 0x0040;

}  // namespace

std::uint8_t AtaDisk::read_register(std::uint16_t offset) {
    switch (offset) {
    // Reads give Error while writes at this offset go to features_, so a host write never changes
    // the error it reads back.
    case ata::kOffsetFeaturesError:
        return error_;
    case ata::kOffsetInterruptReason:
        return sector_count_;
    case ata::kOffsetSectorNumber:
        return sector_number_;
    case ata::kOffsetByteCountLow:
        return cylinder_low_;
    case ata::kOffsetByteCountHigh:
        return cylinder_high_;
    case ata::kOffsetDriveHead:
        return drive_head_;
    case ata::kOffsetStatusCommand:
        return status_;
    default:
        return 0;
    }
}

void AtaDisk::write_register(std::uint16_t offset, std::uint8_t value) {
    switch (offset) {
    case ata::kOffsetFeaturesError:
        features_ = value;
        break;
    case ata::kOffsetInterruptReason:
        sector_count_ = value;
        break;
    case ata::kOffsetSectorNumber:
        sector_number_ = value;
        break;
    case ata::kOffsetByteCountLow:
        cylinder_low_ = value;
        break;
    case ata::kOffsetByteCountHigh:
        cylinder_high_ = value;
        break;
    case ata::kOffsetDriveHead:
        drive_head_ = value;
        break;
    default:
        break;
    }
}

void AtaDisk::command(std::uint8_t code) {
    if (code == ata::kCmdIdentifyDevice) {
        status_ = ata::kStatusReadySeek | ata::kStatusDrq;
        error_ = 0;
        identify_words_left_ = ata::kIdentifyWords;
        return;
    }
    // DEVICE RESET and PACKET belong to packet devices; this disk knows no
    // command the updater sends and aborts them all, cylinder registers kept.
    identify_words_left_ = 0;
    // Ends any half-read identity as well: DRQ is gone and read_data() returns 0 from here on.
    status_ = ata::kStatusReadySeekErr;
    error_ = kErrorAbort;
    ++commands_aborted_;
}

std::uint16_t AtaDisk::read_data() {
    if (identify_words_left_ == 0) return 0;
    // Word 0: a fixed disk (bit 6); the rest of the identity reads as zero.
    const std::uint16_t word = identify_words_left_ == ata::kIdentifyWords ? kIdentifyFixedDisk : 0;
    // The last word drops DRQ; earlier ones leave it set.
    if (--identify_words_left_ == 0) status_ = ata::kStatusReadySeek;
    return word;
}

void AtaDisk::write_control(std::uint8_t value) {
    const bool was_reset = (control_ & ata::kControlSrst) != 0;
    control_ = value;
    // Acts on the falling edge only: writing SRST set, then clear, posts the signature once, and a
    // further write with SRST clear posts nothing.
    if (was_reset && (value & ata::kControlSrst) == 0) post_signature();
}

void AtaDisk::post_signature() {
    status_ = ata::kStatusReadySeek;
    error_ = kErrorDiagnosticPassed;
    sector_count_ = kSignatureSectorCount;
    sector_number_ = kSignatureSectorNumber;
    // Zero cylinder registers mark a disk; a packet device would show 14h and EBh here.
    cylinder_low_ = 0;
    cylinder_high_ = 0;
}

}  // namespace romburn::sim
