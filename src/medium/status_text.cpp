/*
 * Composes what the person reads after a run. The outcome is first turned into a paragraph by
 * verdict and, within a verdict, by exit status and whether the flash-write command was sent. The
 * screen then joins that paragraph, the transcript, the notes and the tail, counting rows after
 * wrapping, since one long line can fill several. Only notes are dropped to save rows; the other
 * parts are kept whole.
 */
#include "medium/status_text.h"

#include <algorithm>
#include <vector>

#include "driver/romburn.h"
#include "medium/consoles.h"
#include "medium/screen_text.h"

namespace romburn::medium {
namespace {

// The rows the result may take: the key's question takes the last.
constexpr std::size_t kResultRows = kScreenRows - 1;

// Counts line breaks, so a last line without one is not counted.
std::size_t rows_of(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

std::string result_screen(const std::string& verdict, const std::string& transcript, const std::string& notes,
                          const std::string& tail) {
    // A verdict that ends with a line break, as verdict_paragraph's does, is followed by one blank
    // row.
    const std::string head = wrap(verdict) + "\n" + wrap(plain_transcript(transcript));
    std::vector<std::string> note_lines;
    for (std::size_t at = 0; at < notes.size();) {
        const std::size_t end = notes.find('\n', at);
        const std::size_t next = end == std::string::npos ? notes.size() : end + 1;
        std::string line = notes.substr(at, next - at);
        // Without this break a last unfinished note would count one row too few and run into the
        // tail.
        if (!line.ends_with('\n')) line += '\n';
        note_lines.push_back(wrap(line, kNotePrefix.size()));
        at = next;
    }
    std::size_t rows = rows_of(head) + rows_of(tail);
    for (const std::string& line : note_lines) rows += rows_of(line);
    std::size_t first = 0;
    std::string dropped;
    // Drops whole notes from the oldest on. With 27 rows and notes of 3 rows each, the first drop
    // leaves 24 plus the replacement line, 25, so a second goes and 22 remain.
    while (rows > kResultRows && first < note_lines.size()) {
        rows -= rows_of(note_lines[first++]);
        dropped = "romburn: (" + std::to_string(first) + " earlier notes are on the serial console)\n";
        // The replacement line costs its row once; later drops only change the number in it.
        if (first == 1) ++rows;
    }
    std::string screen = head + dropped;
    for (std::size_t k = first; k < note_lines.size(); ++k) screen += note_lines[k];
    return screen + tail;
}

std::string verdict_paragraph(const RunOutcome& outcome, const std::string& position,
                              const std::string& revision_before) {
    // Added only to the unchanged and updated texts; the unknown one asks for the PC to stay on.
    const std::string off = " You may switch the PC off.\n";
    switch (decide_firmware(outcome)) {
    case FirmwareVerdict::Unchanged:
        // This status is tested first because its advice is about position and cabling, not about
        // the update.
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
        // Exact text comparison, so the sentence appears only when the earlier version reads just
        // like the image's.
        if (revision_before == version) {
            text += " It reported this version before the update too: the same version was written again.";
        }
        return text + off;
    }
    case FirmwareVerdict::Unknown:
        break;
    }
    std::string text = "The drive's firmware is unknown: it may be incomplete.";
    // A completed write can still end up here, and then both versions are shown; with other
    // statuses no version is named.
    if (outcome.status == kExitWriteComplete) {
        text += " The drive restarted, but reports version " + outcome.revision_after + ", not the image's " +
                version_text(outcome.image_version) + ".";
    }
    return text +
           " Keep the drive and the PC switched on and run the update again with the same image. If it fails "
           "again, leave the drive as it is and ask its maker: a drive with incomplete firmware may not start.\n";
}

}  // namespace romburn::medium
