// What became of the drive's firmware after a run, decided once from what
// the drive showed: the final status, how many image blocks it asked for on
// DRQ, the sense key of its REQUEST SENSE data and the revision INQUIRY
// reported after the restart. romburn's completion note and the boot
// medium's result screen both say this verdict.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace romburn {

enum class FirmwareVerdict {
    Unchanged,  // the flash-write packet never went out, or the drive refused it before taking any block
    Updated,    // status 64 and the restarted drive reports the image's version
    Unknown,    // anything else: blocks taken and then an error, or another version after the restart
};

// The sense key of ILLEGAL REQUEST: the drive refused the command itself.
inline constexpr std::uint8_t kSenseKeyIllegalRequest = 0x05;

struct RunOutcome {
    int status = 0;                  // the run's exit status
    bool flash_write_sent = false;   // the flash-write packet's six words went out
    std::uint16_t blocks_taken = 0;  // image blocks the drive asked for (DRQ) and was sent
    std::uint16_t blocks = 0;        // blocks of the image: 16 or 32
    bool sense_read = false;         // REQUEST SENSE returned fixed-format sense data
    std::uint8_t sense_key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    std::string revision_after;                   // INQUIRY's revision after the restart (status 64)
    std::array<std::uint8_t, 4> image_version{};  // the image's version bytes
};

FirmwareVerdict decide_firmware(const RunOutcome& outcome);

// "unchanged", "updated", "unknown": the word of the serial console's
// "romburn firmware: " line.
const char* verdict_word(FirmwareVerdict verdict);

// The image's version as text (its four bytes; an unprintable one as '?').
std::string version_text(const std::array<std::uint8_t, 4>& version);

}  // namespace romburn
