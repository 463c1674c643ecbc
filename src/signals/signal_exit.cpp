#include "signals/signal_exit.h"

#include <signal.h>

#include <array>
#include <csignal>
#include <limits>
#include <stdexcept>

namespace romburn {
namespace {

constexpr std::array kTerminating{
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
};
constexpr std::array kStopping{SIGTSTP, SIGTTIN, SIGTTOU};
// Raised by the process's own fault, not sent to it: never held.
constexpr std::array kFaults{SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
// Raised by a write to a broken pipe or past the file size limit.
constexpr std::array kOutputSignals{SIGPIPE, SIGXFSZ};

constexpr int kSlots = 8;
constexpr int kMaxSignal = 65;

struct Slot {
    volatile std::sig_atomic_t armed = 0;
    // When the scope began, counted over the process's registrations: the
    // exit actions run by this, latest first, whichever slot a scope took.
    unsigned long order = 0;
    SignalActions actions;
};

// The one record the handlers use: who registered what, and which signals
// were left to their owner when the first scope began (ignored by the
// caller, or handled by someone else: a fuzzer's alarm, a sanitizer's fault
// handler). Written only with every handled signal blocked.
struct Registry {
    std::array<Slot, kSlots> slots;
    std::array<bool, kMaxSignal> not_ours{};
    std::array<struct sigaction, kMaxSignal> previous{};
    int active = 0;
    unsigned long registrations = 0;
    volatile std::sig_atomic_t exiting = 0;
};
Registry g_registry;  // NOLINT: the signal handlers' one record

template <typename Visit>
void for_each_handled(Visit&& visit) {
    for (const int s : kTerminating) visit(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX && s < kMaxSignal; ++s) visit(s);
    for (const int s : kStopping) visit(s);
    visit(SIGCONT);
}

sigset_t handled_set() {
    sigset_t set;
    sigemptyset(&set);
    for_each_handled([&](int s) { sigaddset(&set, s); });
    return set;
}

void set_default(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

void run_latest_first(SignalAction SignalActions::*which) {
    // Each round runs the latest scope registered before the last one run.
    unsigned long before = std::numeric_limits<unsigned long>::max();
    for (;;) {
        const Slot* latest = nullptr;
        for (const Slot& slot : g_registry.slots) {
            if (slot.armed != 0 && slot.order < before && (latest == nullptr || slot.order > latest->order)) {
                latest = &slot;
            }
        }
        if (latest == nullptr) return;
        before = latest->order;
        if (latest->actions.*which != nullptr) (latest->actions.*which)(latest->actions.context);
    }
}

extern "C" void on_signal(int signal_number);

void install(int signal_number) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_mask = handled_set();
    ::sigaction(signal_number, &action, nullptr);
}

bool is_stopping(int signal_number) {
    for (const int s : kStopping) {
        if (s == signal_number) return true;
    }
    return false;
}

extern "C" void on_signal(int signal_number) {
    if (signal_number == SIGCONT) {
        run_latest_first(&SignalActions::on_continue);
        return;
    }
    if (is_stopping(signal_number)) {
        run_latest_first(&SignalActions::on_stop);
        // Stop as the default action would; on SIGCONT the handler comes back.
        set_default(signal_number);
        sigset_t just_this;
        sigemptyset(&just_this);
        sigaddset(&just_this, signal_number);
        ::raise(signal_number);
        ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
        install(signal_number);
        // Running again: continued, or never stopped at all (the kernel drops
        // a stop signal for a process group that no shell controls). Either
        // way the program's settings go back now; SIGCONT's own pass, if one
        // comes, applies them once more.
        run_latest_first(&SignalActions::on_continue);
        return;
    }
    if (g_registry.exiting == 0) {
        g_registry.exiting = 1;
        run_latest_first(&SignalActions::on_exit);
    }
    // End as the signal would: default action, then the signal again once
    // this handler returns and unblocks it.
    set_default(signal_number);
    ::raise(signal_number);
}

// A signal at its default action becomes ours; one that the caller ignores
// or that another part of the process handles stays as it is.
void install_all() {
    for_each_handled([](int s) {
        const auto k = static_cast<std::size_t>(s);
        struct sigaction& previous = g_registry.previous[k];
        ::sigaction(s, nullptr, &previous);
        const bool by_default = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL;
        g_registry.not_ours[k] = !by_default;
        if (by_default) install(s);
    });
}

// Each signal that became ours goes back to what it was before.
void remove_all() {
    for_each_handled([](int s) {
        const auto k = static_cast<std::size_t>(s);
        if (!g_registry.not_ours[k]) ::sigaction(s, &g_registry.previous[k], nullptr);
    });
}

// Blocks every handled signal for the life of the guard, so the registry is
// never seen half-written.
class BlockedSignals {
public:
    BlockedSignals() {
        const sigset_t set = handled_set();
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~BlockedSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

private:
    sigset_t previous_{};
};

bool is_fault(int signal_number) {
    for (const int s : kFaults) {
        if (s == signal_number) return true;
    }
    return false;
}

// The terminating signals that another process sends (or a timer raises):
// every one of them but the faults.
sigset_t holdable_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kTerminating) {
        if (!is_fault(s)) sigaddset(&set, s);
    }
    for (int s = SIGRTMIN; s <= SIGRTMAX && s < kMaxSignal; ++s) sigaddset(&set, s);
    return set;
}

}  // namespace

void ignore_output_signals() {
    BlockedSignals blocked;
    for (const int s : kOutputSignals) {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
        // No scope that ends puts our handler or the default back.
        g_registry.not_ours[static_cast<std::size_t>(s)] = true;
    }
}

void hold_terminating_signals() {
    const sigset_t set = holdable_set();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_terminating_signals() {
    const sigset_t set = holdable_set();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

std::span<const int> terminating_signals() { return kTerminating; }
std::span<const int> stopping_signals() { return kStopping; }

SignalScope::SignalScope(const SignalActions& actions) {
    BlockedSignals blocked;
    for (int k = 0; k < kSlots; ++k) {
        Slot& slot = g_registry.slots[static_cast<std::size_t>(k)];
        if (slot.armed != 0) continue;
        slot.actions = actions;
        slot.order = ++g_registry.registrations;
        slot.armed = 1;
        slot_ = k;
        break;
    }
    if (slot_ < 0) throw std::length_error("too many signal scopes");
    if (g_registry.active++ == 0) {
        g_registry.exiting = 0;
        install_all();
    }
}

SignalScope::~SignalScope() {
    BlockedSignals blocked;
    g_registry.slots[static_cast<std::size_t>(slot_)].armed = 0;
    if (--g_registry.active == 0) remove_all();
}

}  // namespace romburn
