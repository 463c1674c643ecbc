// Writes a trace file: event lines, comment lines, and identical consecutive
// poll passes folded into "repeat COUNT LINES", through a buffer that goes
// out with write(2) when it fills, when the trace ends, and on every signal
// that ends the process.
//
// Folding: an event equal to one of the last kMaxPeriod event lines starts a
// candidate pass of that length; the events that follow are held while they
// match the pass, and each completed pass adds one to the count. The first
// event that differs ends the fold: "repeat COUNT LINES" (when a whole pass
// was matched), then the held events of the unfinished pass as plain lines.
// Data-register transfers (in16, out16) and comment lines are never folded
// and end any fold, so a repeat never spans a packet, an image block or a
// comment, and every image word keeps its own line.
//
// Signals: a signal handler must always find a consistent state (the
// buffered bytes plus the fold in progress), which it writes out without
// allocating. A record that changes one field the handler reads (a line
// appended: `used`; one more event folded: `matched`) changes it in place
// with one store; any other builds a new copy of the state beside the one
// in force and switches to it with one store. Writing the buffer to the
// file happens with signals blocked.
//
// Failure: the first write that fails (EPIPE, EFBIG, ENOSPC, EIO) stops the
// trace; the run goes on, finish() returns the reason, and a signal that
// ends the process afterwards writes `failure_note` and the reason on
// standard error from its handler.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "signals/signal_exit.h"
#include "trace/trace_event.h"
#include "trace/trace_format.h"

namespace romburn::trace {

class TraceWriter {
public:
    static constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
    // The longest poll pass folded: the restart wait's pass has four events.
    static constexpr std::uint32_t kMaxPeriod = 8;
    // The longest comment line, "# " and the line break included.
    static constexpr std::size_t kMaxCommentLine = 1024;

    // Takes the open descriptor `fd` and closes it in finish().
    // `failure_note` starts the line that a signal handler writes on
    // standard error when the trace is incomplete ("romburn: the trace T is
    // incomplete: "); empty: no such line.
    explicit TraceWriter(int fd, std::string failure_note = {});
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    void event(const Event& event);
    // Writes "# " and `text` (one line, no line break; cut to fit a comment line).
    void comment(std::string_view text);
    // Ends the fold in progress, writes out everything and closes the file.
    // Returns the reason when any part of the trace could not be written.
    // Later calls do nothing.
    std::optional<std::string> finish();

private:
    static constexpr std::uint32_t kRing = 32;  // > 2 * kMaxPeriod + 1: see event()
    static constexpr std::uint32_t kRingMask = kRing - 1;
    static constexpr std::size_t kMaxRecordBytes = (kMaxPeriod + 2) * kMaxEventLine;

    struct State {
        std::size_t used = 0;      // bytes of buffer_ that belong to the trace
        std::size_t matched = 0;   // events matched since the fold began: passes * period + held
        std::uint32_t period = 0;  // length of the pass being folded, 0 when none
        std::uint32_t recent = 0;  // event lines a pass may start from (at most kMaxPeriod)
        std::uint32_t head = 0;    // next slot of history_
    };
    // A fold this long ends at a pass boundary and a new one begins, so the
    // count never wraps (std::size_t is 32 bits wide on i386).
    static constexpr std::size_t kFoldLimit = static_cast<std::size_t>(-1) / 2;

    // A port access's line seen before keeps its text; only the digits change.
    struct CachedLine {
        std::uint32_t id = 0xFFFF'FFFF;  // kind and port
        bool usable = false;
        LineTemplate line{};
    };
    static constexpr std::size_t kCachedLines = 64;

    std::size_t format(const Event& event, char* out);
    void publish(const State& next);
    // Makes room for `bytes` more bytes; `state` must be the state in force.
    void reserve(State& state, std::size_t bytes);
    void drain();
    void end_fold(State& state);
    void push(State& state, std::uint64_t key);
    static void flush_on_signal(void* self);
    // In a signal handler: the failure line for `error` on standard error.
    void note_failure_on_signal(int error) const;

    int fd_;
    int error_ = 0;  // errno of the first failed write; set with signals blocked
    std::string failure_note_;
    std::unique_ptr<char[]> buffer_;
    std::uint64_t history_[kRing] = {};  // event lines written, by State::head
    CachedLine lines_[kCachedLines];
    State states_[2];
    std::uint32_t fold_pos_ = 0;             // matched % period, kept by the writer alone
    volatile std::sig_atomic_t live_ = 0;    // the copy of states_ in force
    volatile std::sig_atomic_t closed_ = 0;  // finish() has run: the handler does nothing
    std::optional<SignalScope> signals_;
};

}  // namespace romburn::trace
