// Runs an executable of ours on standard streams that the test chooses: a
// pipe, a file, or the slave side of a pseudo-terminal whose master side the
// test reads while the child runs. For what run_program (files only) cannot
// show: a terminal, and what is left of standard input afterwards.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace romburn::test {

struct Spawn {
    std::vector<std::string> args;  // args[0] is the executable's path
    std::filesystem::path folder = ".";
    std::vector<std::pair<std::string, std::string>> env;  // set in the child only
    // The child's standard streams; -1 stands for /dev/null.
    int in = -1;
    int out = -1;
    int err = -1;
    // A pseudo-terminal's master side, read while the child runs (-1: none).
    // With `terminal` set, the child gets a session of its own with `in` as
    // its controlling terminal, as a shell would give it.
    int master = -1;
    bool terminal = false;
    // Every signal at its default action and none blocked in the child
    // (child_starts_fresh), whatever the test program's own settings are.
    bool fresh_signals = false;
    // The child's file size limit (RLIMIT_FSIZE) in bytes; 0 leaves it.
    rlim_t file_size_limit = 0;
    // Called in the parent with the child's process id once it runs, before
    // the wait begins: the test talks to the running child here (reads its
    // pipes, sends it a signal). The deadline counts from its return.
    std::function<void(pid_t)> while_running;
};

struct SpawnOutcome {
    bool exited = false;  // false: ended by a signal or killed at the deadline
    int status = -1;
    std::string master_text;  // what arrived on the master side
};

// Waits at most 20 s (only a broken build gets near that), then kills.
SpawnOutcome spawn_and_wait(const Spawn& spawn);

// Standard streams over a pseudo-terminal: both sides, closed on destruction.
struct Pty {
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // Non-canonical mode without echo, so a byte written to the master side
    // waits at once on the slave side and is not echoed.
    void make_raw() const;
    // Bytes waiting on the slave side.
    int waiting() const;
    int master = -1;
    int slave = -1;
};

// In a child just forked: every signal at its default action and none
// blocked, as a shell starts a program, and no core file when one ends it.
void child_starts_fresh();

// Whole contents of a descriptor's file from its start.
std::string file_text(int fd);
// An unlinked temporary file, open for reading and writing.
int temporary_file();

}  // namespace romburn::test
