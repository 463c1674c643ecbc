/*
 * Forks and executes a program on chosen standard streams, then reports its exit, output and peak
 * memory. The streams are opened before the fork so that both processes hold them: the child moves
 * them to descriptors 0 to 2, and the parent reads the captured ones back after the child has been
 * reaped. Captured output goes to temporary files, not pipes, so a child that prints a lot cannot
 * block on a full pipe while the parent waits.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace romburn::test {
namespace {

// How often a run with a deadline looks whether the child has ended.
constexpr useconds_t kLookEveryUs = 1'000;

// Returns -1 on failure, a short write included. The rewind matters because the child shares this
// descriptor's offset: left at the end, its first read would see end of file.
int file_holding(const std::string& contents) {
    const int fd = temporary_file();
    if (fd < 0) return -1;
    if (!contents.empty() && ::write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
        ::close(fd);
        return -1;
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// What has arrived on the master side, waiting up to `timeout_ms` for the
// first bytes.
void read_available(int master, std::string& text, int timeout_ms) {
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, timeout_ms) <= 0) return;
        char buffer[1024];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        // On Linux a master whose slave side is fully closed fails with EIO, so an error ends the
        // reading just as zero bytes do.
        if (got <= 0) return;
        text.append(buffer, static_cast<std::size_t>(got));
        timeout_ms = 0;
    }
}

// The descriptors the child's streams come from, and those of them this
// run opened (closed at its end).
struct Streams {
    int in = -1;
    int out = -1;
    int err = -1;
    // Descriptors the caller chose are never added, so they stay open for the caller.
    std::vector<int> own;

    explicit Streams(const ProgramRun& run) {
        in = run.in_fd >= 0 ? run.in_fd
                            : opened(run.input.empty() ? ::open("/dev/null", O_RDONLY) : file_holding(run.input));
        out = run.out_fd >= 0 ? run.out_fd : opened(temporary_file());
        err = run.err_fd >= 0 ? run.err_fd : opened(temporary_file());
    }
    ~Streams() {
        for (const int fd : own) ::close(fd);
    }
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    int opened(int fd) {
        if (fd >= 0) own.push_back(fd);
        return fd;
    }
    bool ready() const { return in >= 0 && out >= 0 && err >= 0; }
};

// In the child, on standard error: why it could not become the program, so
// the test that reads the outcome shows the reason and not a bare status.
// Written piece by piece: nothing is allocated after the fork.
[[noreturn]] void child_cannot(const char* what, const std::string& name, int status) {
    // Saved first, since the writes below may change errno.
    const int error = errno;
    const char* const pieces[] = {"run_program: cannot ", what, " ", name.c_str(), ": ", std::strerror(error), "\n"};
    for (const char* piece : pieces) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, piece, std::strlen(piece));
    }
    ::_exit(status);
}

// The order matters: setsid comes first because only a session leader can take a controlling
// terminal. Statuses 125, 126 and 127 tell a failed limit, folder or start apart.
[[noreturn]] void start_child(const ProgramRun& run, const Streams& streams) {
    if (run.terminal) {
        ::setsid();
        ::ioctl(streams.in, TIOCSCTTY, 0);
    }
    ::dup2(streams.in, 0);
    ::dup2(streams.out, 1);
    ::dup2(streams.err, 2);
    if (run.master >= 0) ::close(run.master);
    if (run.fresh_signals) child_starts_fresh();
    if (run.file_size_limit != 0) {
        const rlimit limit{run.file_size_limit, run.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    // Comes before execv, so a relative args[0] is looked up from this folder.
    if (::chdir(run.folder.c_str()) != 0) child_cannot("enter the folder", run.folder.string(), 126);
    for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (run.in_child) run.in_child();
    std::vector<char*> argv;
    for (const auto& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    // Reached only when execv fails, as success does not return.
    child_cannot("start", run.args[0], 127);
}

}  // namespace

ProgramOutcome run_program(const ProgramRun& run) {
    ProgramOutcome outcome;
    const Streams streams(run);
    if (!streams.ready() || run.args.empty()) {
        outcome.err = "run_program: cannot set up the child's streams";
        outcome.status = -1;
        return outcome;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.err = "run_program: cannot fork";
        outcome.status = -1;
        return outcome;
    }
    if (child == 0) start_child(run, streams);
    if (run.while_running) run.while_running(child);

    // Stays empty without a master; the wait without a deadline then blocks, so it never calls the
    // empty function.
    std::function<void()> between;
    if (run.master >= 0) between = [&] { read_available(run.master, outcome.master_text, 10); };
    int status = 0;
    rusage usage{};
    if (run.deadline_seconds > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(run.deadline_seconds);
        while (::wait4(child, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(child, SIGKILL);
                ::wait4(child, &status, 0, &usage);
                // The killed child is already reaped here; its status is normally -9, unless it
                // ended by itself just before the signal.
                outcome.hung = true;
                break;
            }
            if (between) {
                // Its poll of up to 10 ms paces the loop in place of the sleep.
                between();
            } else {
                ::usleep(kLookEveryUs);
            }
        }
    } else {
        while (::wait4(child, &status, between ? WNOHANG : 0, &usage) == 0) between();
    }
    outcome.max_resident_kb = usage.ru_maxrss;
    // Collects what the child wrote between the last look and its end.
    if (run.master >= 0) read_available(run.master, outcome.master_text, 0);
    outcome.exited = WIFEXITED(status);
    // Exit code 3 gives 3; an end by SIGTERM (15) gives -15.
    outcome.status = outcome.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    if (run.out_fd < 0) outcome.out = file_text(streams.out);
    if (run.err_fd < 0) outcome.err = file_text(streams.err);
    return outcome;
}

// pread takes its own position, so the offset the child's writes left at the end does not matter.
// 5000 bytes arrive as 4096 at 0 and 904 at 4096, then a zero read stops the loop.
std::string file_text(int fd) {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

int temporary_file() {
    char name[] = "/tmp/romburn-run-XXXXXX";
    const int fd = ::mkstemp(name);
    // The nameless file lasts until its last descriptor closes, so nothing is left behind even if
    // the test dies.
    if (fd >= 0) ::unlink(name);
    return fd;
}

}  // namespace romburn::test
