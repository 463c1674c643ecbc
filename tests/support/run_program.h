// Runs an executable of ours as a user would: in a folder of the test's, with
// chosen environment variables, standard input from bytes of the test's or a
// descriptor it chose, both output streams captured or on descriptors it
// chose (a pipe, a file, the slave side of a pseudo-terminal whose master
// side is read while the child runs), and at need a deadline after which a
// run that has not ended is killed and reported as hung, so a program that
// blocks (on a FIFO, say) fails its test instead of holding the suite. The
// deadline only guards against a hang; no test asserts how long a run takes.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace romburn::test {

struct ProgramRun {
    std::vector<std::string> args;  // args[0] is the executable's path
    std::filesystem::path folder = ".";
    std::vector<std::pair<std::string, std::string>> env;  // set in the child only
    // Standard input: /dev/null when empty, otherwise a file holding these bytes
    // (a byte waiting on standard input counts as a key press).
    std::string input = {};
    // Descriptors the child gets as its standard streams instead: standard
    // input in place of `input`, standard output and error in place of the
    // captured `out` and `err` of the outcome (-1: not chosen).
    int in_fd = -1;
    int out_fd = -1;
    int err_fd = -1;
    // A pseudo-terminal's master side, read while the child runs (-1: none).
    // With `terminal` set, the child gets a session of its own with `in_fd`
    // as its controlling terminal, as a shell would give it.
    int master = -1;
    bool terminal = false;
    // Every signal at its default action and none blocked in the child
    // (child_starts_fresh), whatever the test program's own settings are.
    bool fresh_signals = false;
    // The child's file size limit (RLIMIT_FSIZE) in bytes; 0 leaves it.
    rlim_t file_size_limit = 0;
    // Seconds after which a run that has not ended is killed and reported
    // as hung (0: none). By default the deadline only a broken build gets
    // near, so a program that spins (a wait that never ends) fails its test.
    int deadline_seconds = static_cast<int>(kChildDeadline.count());
    // Called in the parent with the child's process id once it runs, before
    // the wait begins: the test talks to the running child here (reads its
    // pipes, sends it a signal). The deadline counts from its return.
    std::function<void(pid_t)> while_running = {};
    // Runs in the child after its streams, folder and environment are set,
    // just before the program starts.
    std::function<void()> in_child = {};
};

struct ProgramOutcome {
    bool exited = false;  // false: ended by a signal, `status` is minus its number
    int status = 0;
    // The child's peak resident size in kB (wait4).
    long max_resident_kb = 0;
    std::string out;          // standard output, when the run chose no out_fd
    std::string err;          // standard error, when the run chose no err_fd
    std::string master_text;  // what arrived on the master side
    bool hung = false;        // killed at the deadline
};

ProgramOutcome run_program(const ProgramRun& run);

// The deadline of a run that only a broken build gets near: the same as a
// forked child's.
inline constexpr int kHangSeconds = static_cast<int>(kChildDeadline.count());

// `run` with the deadline that only a hanging program reaches.
inline ProgramRun within_deadline(ProgramRun run) {
    run.deadline_seconds = kHangSeconds;
    return run;
}

// Whole contents of a descriptor's file from its start.
std::string file_text(int fd);
// An unlinked temporary file, open for reading and writing.
int temporary_file();

}  // namespace romburn::test
