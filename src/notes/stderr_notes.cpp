/*
 * Builds the bytes for standard error and writes nothing itself, so the caller must output each
 * returned string in order. The calls share a small state: whether a progress line is showing,
 * whether the console line is open, and what the current step waits for. step() sets the wait and
 * its deadline, which no_key() and key_ended_run() then use.
 */
#include "notes/stderr_notes.h"

namespace romburn {
namespace {

constexpr std::string_view kEraseLine = "\r\x1b[K";

}  // namespace

StderrNotes::StderrNotes(std::string_view program) : prefix_(std::string(program) + ": ") {}

std::string StderrNotes::erase_progress() {
    if (!progress_shown_) return {};
    progress_shown_ = false;
    return std::string(kEraseLine);
}

std::string StderrNotes::console(std::string_view text) {
    std::string out = erase_progress();
    if (!text.empty()) {
        // After "Old " the line is open; after "Old 1.00\n" it is closed. Empty text leaves the
        // state as it was.
        line_open_ = text.back() != '\n';
        break_written_ = false;
    }
    return out;
}

std::string StderrNotes::note(std::string_view text) {
    std::string out = erase_progress();
    // With "Old " open, the first note gets the extra line break and a second one does not, until
    // new console text clears break_written_.
    if (line_open_ && !break_written_) {
        out += '\n';
        break_written_ = true;
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) continue;
        if (!line.starts_with(prefix_)) out += prefix_;
        out += line;
        out += '\n';
    }
    return out;
}

std::string StderrNotes::step(const RunStep& step, std::uint64_t now_ns) {
    waiting_for_ = step.waiting_for;
    flash_write_sent_ = step.flash_write_sent;
    // A step entered at 2 s has its note due at 7 s. The comparison comes before the addition so
    // that a clock near the maximum cannot wrap to an early deadline.
    wait_note_ns_ = waiting_for_.empty() || now_ns > kNoWaitNote - kWaitNoteNs ? kNoWaitNote : now_ns + kWaitNoteNs;
    // The progress line starts at the left edge: never on an open console line.
    if (step.block == 0 || !progress_ || line_open_) return erase_progress();
    progress_shown_ = true;
    return "\r" + prefix_ + "sending block " + std::to_string(step.block) + " of " + std::to_string(step.blocks);
}

std::string StderrNotes::no_key(std::uint64_t now_ns) {
    if (!wait_note_due(now_ns)) return {};
    // Disarmed until the next step() sets a deadline, so one wait gives one note.
    wait_note_ns_ = kNoWaitNote;
    std::string text = "still waiting for " + waiting_for_ + "; a key ends the wait and the run";
    text += flash_write_sent_ ? ", but the drive's firmware may then be incomplete.\n" : ".\n";
    return note(text);
}

std::string StderrNotes::key_ended_run() {
    if (key_noted_) return {};
    key_noted_ = true;
    std::string text = "a key ended the run";
    if (!waiting_for_.empty()) text += " while it was waiting for " + waiting_for_;
    text += flash_write_sent_ ? "; the flash-write command had gone out, so the drive's firmware may be incomplete: "
                                "keep the drive powered until a new update has completed.\n"
                              : "; the flash-write command had not been sent, so the drive's firmware is unchanged.\n";
    return note(text);
}

}  // namespace romburn
