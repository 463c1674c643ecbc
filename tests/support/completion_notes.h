// The notes that the completion check writes on standard error, as the
// updater passes them to the platform (the back end puts the program's name
// in front): what the final Status means for the drive's firmware, after
// the decoded sense data on the two error rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace romburn::test {

// The image blocks a drive took before it ended the write with 41h or 51h.
struct BlocksTaken {
    unsigned taken;
    unsigned blocks;
};

// The note on the final status. For the two error rows, a drive that
// refused the flash-write command (ILLEGAL REQUEST) before any block, or,
// with `failed`, one that took blocks or gave another sense key.
inline std::string final_status_note(std::uint8_t status, std::optional<BlocksTaken> failed = std::nullopt) {
    char text[400];
    if (status == 0x00 || status == 0x40) {
        std::snprintf(text, sizeof text,
                      "the drive ended the write with status %02Xh: it took the new firmware and restarted with it "
                      "(its revision follows \"Result\").\n",
                      status);
    } else if ((status == 0x41 || status == 0x51) && !failed) {
        std::snprintf(text, sizeof text,
                      "the drive ended the write with status %02Xh: it refused the flash-write command before taking "
                      "any of the image, so its firmware is unchanged.\n",
                      status);
    } else if (status == 0x41 || status == 0x51) {
        std::snprintf(text, sizeof text,
                      "the drive ended the write with status %02Xh after taking %u of the image's %u blocks; it did "
                      "not say it refused the command, so its firmware may be incomplete: keep the drive powered and "
                      "run the update again with the same image.\n",
                      status, failed->taken, failed->blocks);
    } else {
        std::snprintf(text, sizeof text,
                      "the drive ended the write with status %02Xh, which reports neither success nor an error: the "
                      "write may not have completed and the drive's firmware may be incomplete: keep the drive "
                      "powered and run a new update.\n",
                      status);
    }
    return text;
}

// Everything the completion row writes on standard error; `sense_note` is
// the decoded sense line that the two error rows write first.
inline std::string completion_notes(std::uint8_t status, const std::string& sense_note,
                                    std::optional<BlocksTaken> failed = std::nullopt) {
    const bool sense_row = status == 0x41 || status == 0x51;
    return (sense_row ? sense_note : std::string()) + final_status_note(status, failed);
}

// The note of a key that ended the run while it waited for `waiting_for`,
// before or after the flash-write packet went out.
inline std::string key_abort_note(const std::string& waiting_for, bool after_packet) {
    return "a key ended the run while it was waiting for " + waiting_for +
           (after_packet ? "; the flash-write command had gone out, so the drive's firmware may be incomplete: keep "
                           "the drive powered until a new update has completed.\n"
                         : "; the flash-write command had not been sent, so the drive's firmware is unchanged.\n");
}

// The note of a wait that lasted, after the flash-write packet went out.
inline std::string wait_after_packet_note(const std::string& waiting_for) {
    return "still waiting for " + waiting_for +
           "; a key ends the wait and the run, but the drive's firmware may then be incomplete.\n";
}

// Each line of `notes` with the program's name in front, as a back end
// writes them.
inline std::string with_name(const std::string& program, const std::string& notes) {
    std::string out;
    std::size_t start = 0;
    while (start < notes.size()) {
        const std::size_t end = notes.find('\n', start);
        out += program + ": " + notes.substr(start, end - start + 1);
        start = end == std::string::npos ? notes.size() : end + 1;
    }
    return out;
}

}  // namespace romburn::test
