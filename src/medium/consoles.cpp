#include "medium/consoles.h"

#include <cstdio>

#include "medium/screen_text.h"

namespace romburn::medium {
namespace {

// Rows of the screen during a run: romburn's rows, a blank row, then the
// progress row and the standing warning on the bottom row.
constexpr int kWarningRow = static_cast<int>(kScreenRows);
constexpr int kProgressRow = kWarningRow - 1;
constexpr int kLastRunRow = kProgressRow - 2;

// Save the cursor, go to the start of `row`, erase it: the text that follows
// lands there; kRestoreCursor goes back to where romburn's text stands.
std::string at_row(int row) {
    char text[24];
    std::snprintf(text, sizeof text,
                  "\x1b"
                  "7\x1b[%d;1H\x1b[K",
                  row);
    return text;
}
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";

bool ends_open(std::string_view text, bool before) { return text.empty() ? before : text.back() != '\n'; }

}  // namespace

void Consoles::say(std::string_view text, std::size_t extra_indent) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        out += wrap(line, hanging_indent(line, extra_indent));
        text.remove_prefix(line.size());
    }
    echo(out);
}

void Consoles::echo(std::string_view bytes) {
    system_.to_screen(bytes);
    system_.to_serial(bytes);
    line_open_ = ends_open(bytes, line_open_);
}

void Consoles::clear() {
    system_.to_screen(kClearScreen);
    system_.to_serial(kClearScreen);
    line_open_ = false;
}

void Consoles::begin_run() {
    run_transcript_.clear();
    run_notes_.clear();
    clear();
    char region[16];
    std::snprintf(region, sizeof region, "\x1b[1;%dr", kLastRunRow);
    // Setting the scroll region puts the cursor at row 1.
    system_.to_screen(region);
    system_.to_screen(at_row(kWarningRow) + kStandingWarning + std::string(kRestoreCursor));
    system_.to_serial(kStandingWarningSerial);
}

void Consoles::transcript(std::string_view text) {
    run_transcript_.append(text);
    system_.to_screen(text);
    system_.to_serial(text);
    line_open_ = ends_open(text, line_open_);
}

void Consoles::note(std::string_view lines) {
    run_notes_.append(lines);
    system_.to_screen(wrap(lines, kNotePrefix.size()));
    system_.to_serial(lines);
    line_open_ = ends_open(lines, line_open_);
}

void Consoles::progress(std::uint16_t block, std::uint16_t blocks, std::string_view serial_line) {
    char text[64];
    std::snprintf(text, sizeof text, "Sending image block %u of %u to the drive.", unsigned{block}, unsigned{blocks});
    system_.to_screen(at_row(kProgressRow) + text + std::string(kRestoreCursor));
    system_.to_serial(serial_line);
    line_open_ = ends_open(serial_line, line_open_);
}

void Consoles::end_run() {
    // Resetting the scroll region moves the cursor home: save it around that.
    system_.to_screen(at_row(kProgressRow) + std::string(kRestoreCursor) + at_row(kWarningRow) + "\x1b[r" +
                      std::string(kRestoreCursor));
    if (line_open_) echo("\n");
}

void Consoles::redraw_screen(std::string_view text) {
    system_.to_screen(kClearScreen);
    system_.to_screen(text);
}

void Consoles::say_serial(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        out += wrap(line, hanging_indent(line, 0));
        text.remove_prefix(line.size());
    }
    system_.to_serial(out);
}

}  // namespace romburn::medium
