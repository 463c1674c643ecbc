// Children a test forks itself: how each starts, the one that tells the
// parent through a pipe when it is ready to be signalled, the one whose
// writes to a pipe the parent collects, and the wait for a child that fails
// the test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace romburn::test {

// In a child just forked: every signal at its default action and none
// blocked, as a shell starts a program, and no core file when one ends it.
void child_starts_fresh();

// Forks a child that starts fresh and runs `body`; body sets up what the
// test needs and then calls `ready(ok)`, which tells the parent ok through a
// pipe and pauses until a signal ends the child (it never returns). Returns
// the child once it said ready(true); -1 when the fork failed, or when the
// child said false or ended first (it is then killed and reaped).
using ReadyCall = std::function<void(bool ok)>;
pid_t ready_child(const std::function<void(const ReadyCall& ready)>& body);

// The deadline of a wait that only a broken build gets near.
inline constexpr std::chrono::seconds kChildDeadline{20};

// Waits until waitpid(child, &status, options) reports the child (options:
// 0 for its end, WUNTRACED for a stop, WCONTINUED for a continue), at most
// until `deadline`; `between` runs between the looks (a short sleep when
// empty). False at the deadline or when waitpid fails; the child is left as
// it is.
bool wait_within(pid_t child, int& status, int options = 0,
                 std::chrono::steady_clock::duration deadline = kChildDeadline,
                 const std::function<void()>& between = {});
// Waits for the child's end as wait_within does; a child still running at
// the deadline is killed and reaped, and false returned.
bool wait_or_kill(pid_t child, int& status, std::chrono::steady_clock::duration deadline = kChildDeadline,
                  const std::function<void()>& between = {});

// What a child_output child wrote and how it ended.
struct ChildOutput {
    std::string bytes;   // everything written to the pipe, up to its end
    int status = 0;      // the child's wait status (WIFEXITED, WTERMSIG, ...)
    bool ended = false;  // false: no fork or pipe, or killed at the deadline
};

// Forks a child that starts fresh and runs `body` with the write end of a
// pipe; a body that returns ends the child with status 0. The parent reads
// the pipe to its end and waits for the child, both within kChildDeadline:
// a child still running then is killed and reaped.
ChildOutput child_output(const std::function<void(int fd)>& body);

}  // namespace romburn::test
