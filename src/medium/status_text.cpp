/*
 * Maps an exit status to one fixed paragraph for the screen, reading nothing but the number
 * itself.
 */
#include "medium/status_text.h"

#include "driver/romburn.h"

namespace romburn::medium {

std::string explain_status(int status) {
    switch (status) {
    case kExitWriteComplete:
        return "The update is complete: the drive took the new firmware and restarted with it; its new "
               "version is shown after \"Result\".\n";
    // Both write errors share one paragraph, and only the quoted status and message differ. The
    // inner test picks the 41h wording, so a further status added to these labels would be shown
    // as 51h.
    case kExitWriteError41:
    case kExitWriteError51:
        return std::string("The drive ended the write with status ") +
               (status == kExitWriteError41 ? "41h (\"Flash Rom Write 41h ERR!!\")"
                                            : "51h (\"Flash Rom Write 51h ERR!!\")") +
               ": it refused or failed the write. Its old firmware is probably intact only if it refused "
               "the command; if it failed while writing, its firmware may be incomplete: keep the drive "
               "powered and run a new update. The drive's reason is in the lines above.\n";
    case kExitNotCompleted:
        return "The write was not correctly completed: the drive's final status reports neither success "
               "nor an error, so its firmware may be incomplete: keep the drive powered and run a new "
               "update.\n";
    case kExitNoSignature:
        return "No ATAPI drive answered at that position after the reset (nothing is there, or a disk), "
               "so nothing was written. Check the position, and the drive's power, cable and jumper.\n";
    // Zero is not success here. Several endings share it, among them run_romburn's return after an
    // exception, so the text sends the reader to the notes for the actual cause.
    case 0:
        return "romburn did not complete an update: it refused to start, could not read the image, or a "
               "key or a drive that stopped answering ended the run. Its notes above say which, and "
               "whether the drive's firmware may be incomplete.\n";
    // Any other number still gets a paragraph ending with a line break, so callers never receive
    // an empty string.
    default:
        return "romburn ended with a status it does not give.\n";
    }
}

}  // namespace romburn::medium
