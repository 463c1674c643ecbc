// What a back end does about the run beside its ports, in one place for the
// real PC and the simulated one: the program's notes on standard error
// (notes/stderr_notes.h) with the wait notes timed by the back end's own
// clock and the progress line, the guard of the flash write
// (signals/flash_window.h), and, when the run is over, the note on a
// standard output that failed. The back end says where the bytes for
// standard error go and what its clock reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "notes/output_stream.h"
#include "notes/stderr_notes.h"
#include "platform/run_observer.h"
#include "signals/flash_window.h"

namespace romburn {

class NoteSink {
public:
    // Bytes for standard error (empty: nothing to write).
    virtual void to_stderr(std::string_view bytes) = 0;
    // The back end's own clock for the wait notes, apart from the seconds
    // clock that the updater reads through the platform.
    virtual std::uint64_t notes_clock_ns() = 0;

protected:
    ~NoteSink() = default;
};

class BackEndNotes final : public RunObserver {
public:
    // Every line starts with `program`'s name; the bytes go to `sink`.
    BackEndNotes(std::string_view program, NoteSink& sink) : notes_(program), sink_(sink) {}
    BackEndNotes(const BackEndNotes&) = delete;
    BackEndNotes& operator=(const BackEndNotes&) = delete;

    // Draw the progress line (standard error is a terminal).
    void set_progress(bool shown) { notes_.set_progress(shown); }
    // Guard the flash write: the run is one that writes a drive's flash.
    void guard_flash_write() { window_.emplace(); }

    // Console text is about to go to standard output.
    void console(std::string_view text) { sink_.to_stderr(notes_.console(text)); }
    // A note from the program.
    void note(std::string_view text) { sink_.to_stderr(notes_.note(text)); }
    // A key poll; `hit`: a key is waiting, which ends the run. It runs on
    // every pass of a wait, so it is where a wait that lasts is seen; most
    // polls find neither a key nor a note due and build no text.
    void key_poll(bool hit) { key_poll(hit, sink_.notes_clock_ns()); }
    // The same for a back end that has its clock at hand: `now_ns` is what
    // its notes_clock_ns() reads now.
    void key_poll(bool hit, std::uint64_t now_ns) {
        if (hit) {
            key_ended_run();
            return;
        }
        if (notes_.wait_note_due(now_ns)) wait_note(now_ns);
    }
    // The run entered a step: its waits are timed from now, the progress
    // line moves on, the flash write's guard follows.
    void step(const RunStep& step) override;
    // The run is over: a note when `out` (the console's descriptor, if the
    // back end writes one) failed, then the signals still held act.
    void end_run(const OutputStream* out);
    // Nothing more comes: a progress line still shown is erased.
    void finish() { sink_.to_stderr(notes_.finish()); }

private:
    // Out of line, so that a poll with nothing to say stays a few compares.
    void key_ended_run();
    void wait_note(std::uint64_t now_ns);

    StderrNotes notes_;
    NoteSink& sink_;
    std::optional<FlashWindow> window_;
};

}  // namespace romburn
