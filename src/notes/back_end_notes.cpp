#include "notes/back_end_notes.h"

#include <string>

namespace romburn {

void BackEndNotes::key_poll(bool hit) {
    // The poll runs on every pass of a wait: the place to look at the clock.
    sink_.to_stderr(hit ? notes_.key_ended_run() : notes_.no_key(sink_.notes_clock_ns()));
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
