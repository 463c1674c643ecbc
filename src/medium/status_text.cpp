#include "medium/status_text.h"

#include "driver/romburn.h"

namespace romburn::medium {

std::string verdict_paragraph(const RunOutcome& outcome, const std::string& position,
                              const std::string& revision_before) {
    const std::string off = " You may switch the PC off.\n";
    switch (decide_firmware(outcome)) {
    case FirmwareVerdict::Unchanged:
        if (outcome.status == kExitNoSignature) {
            return "The drive's firmware is unchanged: no ATAPI drive answered at the " + position +
                   " after the reset (nothing is there, or a disk), so nothing was written. Check the position, "
                   "and the drive's power, cable and jumper." +
                   off;
        }
        if (outcome.flash_write_sent) {
            return "The drive's firmware is unchanged: the drive does not take this update (it refused the "
                   "flash-write command before taking any of the image) and is as it was." +
                   off;
        }
        return "The drive's firmware is unchanged: romburn stopped before it sent the flash-write command; its "
               "notes below say why." +
               off;
    case FirmwareVerdict::Updated: {
        const std::string version = version_text(outcome.image_version);
        std::string text =
            "The drive's firmware is updated: the drive took the new firmware and restarted with "
            "version " +
            version + ".";
        if (revision_before == version) {
            text += " It reported this version before the update too: the same version was written again.";
        }
        return text + off;
    }
    case FirmwareVerdict::Unknown:
        break;
    }
    std::string text = "The drive's firmware is unknown: it may be incomplete.";
    if (outcome.status == kExitWriteComplete) {
        text += " The drive restarted, but reports version " + outcome.revision_after + ", not the image's " +
                version_text(outcome.image_version) + ".";
    }
    return text +
           " Keep the drive and the PC switched on and run the update again with the same image. If it fails "
           "again, leave the drive as it is and ask its maker: a drive with incomplete firmware may not start.\n";
}

}  // namespace romburn::medium
