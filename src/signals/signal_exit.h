// One mechanism for every way out by a signal. A part of the program that
// holds state the person must not lose (the terminal's settings, the trace,
// the simulated flash ROM file) registers actions for its lifetime:
//   - on_exit: a signal whose default action ends the process has come; the
//     action runs, then the signal ends the process as it would have;
//   - on_stop: SIGTSTP, SIGTTIN or SIGTTOU; the action runs, then the process
//     stops as it would have;
//   - on_continue: SIGCONT after such a stop; the program's own settings go
//     back in place.
// Actions run inside a signal handler: they may only call async-signal-safe
// functions (write, fsync, rename, tcsetattr, ...), and must not allocate.
// Exit actions run once, latest registration first. Signals that the caller
// ignores (nohup, a background job) stay ignored, and a signal that another
// part of the process already handles (a fuzzer's SIGALRM timeout, a
// sanitizer's fault handler) keeps its handler; when the last scope ends,
// each signal gets back the action it had before the first one began.
//
// While the drive takes its firmware, two more guards apply:
//   - ignore_output_signals(): SIGPIPE and SIGXFSZ are ignored for the rest
//     of the process, so a write to a broken pipe or past the file size
//     limit fails (EPIPE, EFBIG) and stops that output only;
//   - hold_terminating_signals() to release_terminating_signals(): the
//     terminating signals that are sent to the process (all but the faults
//     it raises itself: SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT,
//     SIGSYS) wait, blocked, and act on release as they would have on
//     arrival: exit actions first, then the end of the process.
#pragma once

#include <span>

namespace romburn {

using SignalAction = void (*)(void* context);

struct SignalActions {
    SignalAction on_exit = nullptr;
    SignalAction on_stop = nullptr;
    SignalAction on_continue = nullptr;
    void* context = nullptr;
};

class SignalScope {
public:
    explicit SignalScope(const SignalActions& actions);
    ~SignalScope();
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

private:
    int slot_ = -1;
};

void ignore_output_signals();
void hold_terminating_signals();
void release_terminating_signals();

// The catchable signals whose default action ends the process.
std::span<const int> terminating_signals();
// The signals whose default action stops the process (SIGSTOP aside).
std::span<const int> stopping_signals();

}  // namespace romburn
