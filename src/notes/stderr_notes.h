// Everything a back end puts on standard error, in one shape for both
// programs. It turns the program's notes and steps into the bytes for
// standard error; the back end writes them out.
//
//   - Every line starts with the program's name and a colon ("romburn: ");
//     a line that already does keeps it.
//   - A note that comes while the console line is open (standard output's
//     last character is not a line break, e.g. after "Old ") is preceded by
//     one line break, so standard output alone stays exact and the two
//     streams on one terminal never share a line. That empty line is the one
//     line without the name.
//   - A wait that lasts kWaitNoteNs in one step (by the back end's clock,
//     looked at on every key poll) gets one note: what the program waits
//     for, and that a key ends the wait.
//   - A key that ended the run gets one note saying where the run stopped
//     and, once the flash-write packet has gone out, that the firmware may
//     be incomplete.
//   - While the image goes out, and only when standard error is a terminal,
//     one self-overwriting progress line ("romburn: sending block 7 of 16"),
//     erased before anything else is written.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/run_observer.h"

namespace romburn {

class StderrNotes {
public:
    static constexpr std::uint64_t kWaitNoteNs = 5'000'000'000;

    explicit StderrNotes(std::string_view program);

    // Show the progress line: standard error is a terminal.
    void set_progress(bool shown) { progress_ = shown; }

    // Console text is about to go to standard output: the bytes that must
    // reach standard error before it.
    std::string console(std::string_view text);
    // A note from the program.
    std::string note(std::string_view text);
    // The run entered a step at `now_ns` of the back end's clock.
    std::string step(const RunStep& step, std::uint64_t now_ns);
    // A key poll at `now_ns` found no key: the wait note once it is due.
    std::string no_key(std::uint64_t now_ns);
    // Whether a poll at `now_ns` that finds no key is due the wait note; when
    // it is not, no_key gives nothing and a poll need not ask for it.
    // One comparison: it runs at every key poll of every wait.
    bool wait_note_due(std::uint64_t now_ns) const { return now_ns >= wait_note_ns_; }
    // A key poll found a key, which ends the run: the note that says where.
    std::string key_ended_run();
    // The run is over: erases a progress line still shown.
    std::string finish() { return erase_progress(); }

private:
    std::string erase_progress();

    std::string prefix_;
    bool progress_ = false;
    bool progress_shown_ = false;
    bool line_open_ = false;      // standard output's last character is not a line break
    bool break_written_ = false;  // the line break for the open line is out already
    std::string waiting_for_;
    bool flash_write_sent_ = false;
    // When the step's wait note falls due; never once it is out, or in a
    // step that waits for nothing.
    static constexpr std::uint64_t kNoWaitNote = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t wait_note_ns_ = kNoWaitNote;
    bool key_noted_ = false;
};

}  // namespace romburn
