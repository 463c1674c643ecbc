// What the medium shows, on the VGA screen and on the serial console at once.
//
// Outside a run both get the same text, broken to 80 columns. During a run
// they differ: the screen keeps rows 1 to 22 for romburn's transcript and
// notes (a scroll region, so romburn's own cursor positioning of its sense
// dump lands on the rows it means), row 24 for the progress line and row 25
// for the standing warning, which stays in view until the result is shown.
// The serial console gets romburn's transcript as it comes and every other
// line on a line of its own that begins with "romburn: ", so a log of it
// stays readable; the notes there are romburn's lines as it writes them on
// standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "medium/medium_system.h"

namespace romburn::medium {

// Every line of the medium's and the back end's during a run begins so on
// the serial console; on the screen a note's continuation lines line up
// after it.
inline constexpr std::string_view kNotePrefix = "romburn: ";

inline constexpr const char* kStandingWarning = "Do not switch off or press a key until the result is shown.";
inline constexpr const char* kStandingWarningSerial =
    "romburn: do not switch off or press a key until the result is shown\n";

// Erases the whole screen and puts the cursor at row 1, column 1.
inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";

class Consoles {
public:
    explicit Consoles(MediumSystem& system) : system_(system) {}

    // The medium's own text, lines broken at 80 columns; a continuation line
    // is indented by the line's own indent plus `extra_indent`.
    void say(std::string_view text, std::size_t extra_indent = 0);
    // Bytes to both consoles as they are (a typed character's echo).
    void echo(std::string_view bytes);
    void clear();

    // ---- a run of romburn
    // A fresh screen for romburn, the standing warning in view.
    void begin_run();
    // romburn's transcript, as it comes.
    void transcript(std::string_view text);
    // Lines in the shape of romburn's standard error ("romburn: ..."), each
    // ended by a line break; the screen breaks them at 80 columns.
    void note(std::string_view lines);
    // The progress line: image block `block` of `blocks` is going out.
    void progress(std::uint16_t block, std::uint16_t blocks, std::string_view serial_line);
    // The run is over: the standing rows go, the screen scrolls as a whole
    // again, and the result starts on a line of its own after the transcript.
    void end_run();
    // The last run's transcript as romburn wrote it, and its notes as the
    // serial console got them ("romburn: ..." lines), for the result screen.
    const std::string& run_transcript() const { return run_transcript_; }
    const std::string& run_notes() const { return run_notes_; }

    // ---- one console only
    // The screen anew with `text` (lines of at most 80 columns already).
    void redraw_screen(std::string_view text);
    // The medium's text to the serial console only, lines broken at 80.
    void say_serial(std::string_view text);

private:
    MediumSystem& system_;
    bool line_open_ = false;  // the last character written was not a line break
    std::string run_transcript_;
    std::string run_notes_;
};

}  // namespace romburn::medium
