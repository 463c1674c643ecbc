#include "notes/back_end_notes.h"

#include <string>

namespace romburn {

void BackEndNotes::key_poll(bool hit) {
    // The poll runs on every pass of a wait: the place to look at the clock.
    if (hit) {
        sink_.to_stderr(notes_.key_ended_run());
        return;
    }
    // Most polls have no note due: they build no text at all.
    const std::uint64_t now_ns = sink_.notes_clock_ns();
    if (notes_.wait_note_due(now_ns)) sink_.to_stderr(notes_.no_key(now_ns));
}

void BackEndNotes::step(const RunStep& step) {
    sink_.to_stderr(notes_.step(step, sink_.notes_clock_ns()));
    if (window_) window_->step(step);
}

void BackEndNotes::end_run(const OutputStream* out) {
    if (out != nullptr) {
        if (const auto failure = out->failure()) note(*failure + "\n");
    }
    if (window_) window_->run_ended();
}

}  // namespace romburn
