/*
 * Passes the text that notes_ builds to the sink, and tells the flash window, present only after
 * guard_flash_write, about each step and the run's end.
 */
#include "notes/back_end_notes.h"

#include <string>

namespace romburn {

void BackEndNotes::key_ended_run() { sink_.to_stderr(notes_.key_ended_run()); }

void BackEndNotes::wait_note(std::uint64_t now_ns) { sink_.to_stderr(notes_.no_key(now_ns)); }

void BackEndNotes::step(const RunStep& step) {
    sink_.to_stderr(notes_.step(step, sink_.notes_clock_ns()));
    if (window_) window_->step(step);
}

// The failure note goes out before run_ended, where held signals act.
void BackEndNotes::end_run(const OutputStream* out) {
    if (out != nullptr) {
        if (const auto failure = out->failure()) note(*failure + "\n");
    }
    if (window_) window_->run_ended();
}

}  // namespace romburn
