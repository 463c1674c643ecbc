/*
 * Forks children for tests and collects them under a deadline. Both forking functions reset the
 * child first, give it the write end of a pipe and finish it with _exit, so a returning body never
 * runs on into the copied test runner. wait_within polls, wait_or_kill adds the kill and reap, and
 * child_output relies on the latter once its pipe is drained.
 */
#include "support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace romburn::test {

void child_starts_fresh() {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // The calls for SIGKILL and SIGSTOP fail, which is harmless: their action cannot be changed.
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

pid_t ready_child(const std::function<void(const ReadyCall& ready)>& body) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        child_starts_fresh();
        body([&](bool ok) {
            const char byte = ok ? 'y' : 'n';
            if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
            for (;;) ::pause();
        });
        ::_exit(3);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so a child that dies silently makes read return 0
    // instead of blocking.
    const bool started = child > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
    if (!started) {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        return -1;
    }
    return child;
}

bool wait_within(pid_t child, int& status, int options, std::chrono::steady_clock::duration deadline,
                 const std::function<void()>& between) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const pid_t got = ::waitpid(child, &status, options | WNOHANG);
        if (got == child) return true;
        // The look comes before the clock, so even a deadline of zero gets one waitpid.
        if (got < 0 || std::chrono::steady_clock::now() > until) return false;
        if (between) {
            between();
        } else {
            ::usleep(2000);
        }
    }
}

bool wait_or_kill(pid_t child, int& status, std::chrono::steady_clock::duration deadline,
                  const std::function<void()>& between) {
    if (wait_within(child, status, 0, deadline, between)) return true;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

ChildOutput child_output(const std::function<void(int fd)>& body) {
    ChildOutput output;
    int ends[2];
    if (::pipe(ends) != 0) return output;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        child_starts_fresh();
        body(ends[1]);
        ::_exit(0);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return output;
    }
    const auto until = std::chrono::steady_clock::now() + kChildDeadline;
    bool open = true;
    while (open && std::chrono::steady_clock::now() < until) {
        pollfd ready{ends[0], POLLIN, 0};
        // A silent child is given up on too: poll returns at least every 100 ms and the loop
        // checks the deadline again.
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got > 0) {
            output.bytes.append(buffer, static_cast<std::size_t>(got));
        } else {
            // Zero means that every copy of the write end is closed; a read error stops the loop
            // as well.
            open = false;
        }
    }
    ::close(ends[0]);
    const auto left = until - std::chrono::steady_clock::now();
    // Reading and waiting share one budget: after 15 of the 20 seconds spent reading, 5 remain,
    // and an overspent budget counts as zero.
    output.ended = wait_or_kill(child, output.status, std::max(left, std::chrono::steady_clock::duration::zero()));
    return output;
}

}  // namespace romburn::test
