/*
 * Forks a child, wires its standard streams, applies the requested settings and executes the
 * program, while the parent polls for its end under a deadline. When a pseudo-terminal master is
 * given, the parent drains it between polls and once more after the exit. Pty, file_text() and
 * temporary_file() supply the descriptors a test passes in and read back what the child left
 * there.
 */
#include "support/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace romburn::test {
namespace {

// Only the first poll waits up to timeout_ms; after that the loop takes what is already there and
// returns. End of file and a read error both end it quietly.
void read_available(int master, std::string& text, int timeout_ms) {
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, timeout_ms) <= 0) return;
        char buffer[1024];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) return;
        text.append(buffer, static_cast<std::size_t>(got));
        timeout_ms = 0;
    }
}

}  // namespace

SpawnOutcome spawn_and_wait(const Spawn& spawn) {
    SpawnOutcome outcome;
    if (spawn.args.empty()) return outcome;
    const pid_t child = ::fork();
    if (child < 0) return outcome;
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        // TIOCSCTTY works only for a session leader without a controlling terminal, so setsid()
        // has to come first.
        if (spawn.terminal) {
            ::setsid();
            ::ioctl(spawn.in, TIOCSCTTY, 0);
        }
        ::dup2(spawn.in >= 0 ? spawn.in : null, 0);
        ::dup2(spawn.out >= 0 ? spawn.out : null, 1);
        ::dup2(spawn.err >= 0 ? spawn.err : null, 2);
        // Without this the child would hold the master side open itself, and the parent's closing
        // it would not hang up the terminal.
        if (spawn.master >= 0) ::close(spawn.master);
        if (spawn.fresh_signals) child_starts_fresh();
        if (spawn.file_size_limit != 0) {
            const rlimit limit{spawn.file_size_limit, spawn.file_size_limit};
            // Setup failures show up as exit statuses: 125 for the size limit, 126 for the folder
            // and 127 when the program cannot be executed.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
        }
        // Comes before execv(), so a relative args[0] is looked up from spawn.folder.
        if (::chdir(spawn.folder.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : spawn.env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& arg : spawn.args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (spawn.while_running) spawn.while_running(child);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    pid_t done = 0;
    while (done == 0) {
        // Reading during the wait keeps a child that writes a lot from blocking on a full terminal
        // buffer. The 10 ms timeout also paces the loop.
        if (spawn.master >= 0) {
            read_available(spawn.master, outcome.master_text, 10);
        } else {
            ::usleep(2000);
        }
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0 && std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The outcome keeps exited false and status -1, with the terminal text read so far.
            return outcome;
        }
    }
    // Picks up what the child wrote between the last read and its exit.
    if (spawn.master >= 0) read_available(spawn.master, outcome.master_text, 0);
    outcome.exited = WIFEXITED(status);
    // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives -9.
    outcome.status = outcome.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    return outcome;
}

void child_starts_fresh() {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // SIGKILL and SIGSTOP refuse a change, and that failure is ignored. Ignored signals would
    // otherwise stay ignored across execv().
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

Pty::Pty() { ::openpty(&master, &slave, nullptr, nullptr, nullptr); }

Pty::~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
}

void Pty::make_raw() const {
    termios settings{};
    ::tcgetattr(slave, &settings);
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both at zero, a read on the slave side returns at once, even when nothing is waiting.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(slave, TCSANOW, &settings);
}

int Pty::waiting() const {
    int count = -1;
    if (::ioctl(slave, FIONREAD, &count) != 0) return -1;
    return count;
}

std::string file_text(int fd) {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        // pread() leaves the file offset alone, so a child sharing the descriptor goes on writing
        // where it was.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

int temporary_file() {
    char name[] = "/tmp/romburn-spawn-XXXXXX";
    const int fd = ::mkstemp(name);
    // With its name gone, the file lasts until the last descriptor on it is closed. The caller
    // owns the one returned, or gets -1 on failure.
    if (fd >= 0) ::unlink(name);
    return fd;
}

}  // namespace romburn::test
