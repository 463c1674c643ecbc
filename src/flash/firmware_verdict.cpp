#include "flash/firmware_verdict.h"

#include "driver/romburn.h"

namespace romburn {

std::string version_text(const std::array<std::uint8_t, 4>& version) {
    std::string text;
    for (const std::uint8_t byte : version) text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    return text;
}

FirmwareVerdict decide_firmware(const RunOutcome& outcome) {
    // Until the flash-write packet goes out nothing reaches the flash.
    if (!outcome.flash_write_sent) return FirmwareVerdict::Unchanged;
    if (outcome.status == kExitWriteComplete) {
        return outcome.revision_after == version_text(outcome.image_version) ? FirmwareVerdict::Updated
                                                                             : FirmwareVerdict::Unknown;
    }
    // A drive that rejects the command as ILLEGAL REQUEST before asking for
    // any of the image has not begun to erase or program its flash.
    const bool error_row = outcome.status == kExitWriteError41 || outcome.status == kExitWriteError51;
    if (error_row && outcome.blocks_taken == 0 && outcome.sense_read && outcome.sense_key == kSenseKeyIllegalRequest) {
        return FirmwareVerdict::Unchanged;
    }
    return FirmwareVerdict::Unknown;
}

const char* verdict_word(FirmwareVerdict verdict) {
    switch (verdict) {
    case FirmwareVerdict::Unchanged:
        return "unchanged";
    case FirmwareVerdict::Updated:
        return "updated";
    case FirmwareVerdict::Unknown:
        break;
    }
    return "unknown";
}

}  // namespace romburn
