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
// ignores (nohup, a background job) stay ignored.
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

// The catchable signals whose default action ends the process.
std::span<const int> terminating_signals();
// The signals whose default action stops the process (SIGSTOP aside).
std::span<const int> stopping_signals();

}  // namespace romburn
