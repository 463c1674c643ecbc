#include "support/run_program.h"

#include "support/deadline_run.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace romburn::test {
namespace {

int anonymous_file(const std::string& contents) {
    char name[] = "/tmp/romburn-run-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return -1;
    ::unlink(name);
    if (!contents.empty() && ::write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
        ::close(fd);
        return -1;
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Runs the child; with a deadline, a child still running then is killed and
// `hung` set.
ProgramOutcome run_child(const ProgramRun& run, std::optional<int> deadline_seconds, bool& hung,
                         const std::function<void()>& in_child = {}) {
    hung = false;
    ProgramOutcome outcome;
    const int in_fd = run.input.empty() ? ::open("/dev/null", O_RDONLY) : anonymous_file(run.input);
    const int out_fd = anonymous_file("");
    const int err_fd = anonymous_file("");
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || run.args.empty()) {
        outcome.err = "run_program: cannot set up the child's streams";
        outcome.status = -1;
        return outcome;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        if (::chdir(run.folder.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
        if (in_child) in_child();
        std::vector<char*> argv;
        for (const auto& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (!deadline_seconds) {
        ::waitpid(child, &status, 0);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*deadline_seconds);
        while (::waitpid(child, &status, WNOHANG) != child) {
            if (std::chrono::steady_clock::now() > deadline) {
                hung = true;
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            ::usleep(2000);
        }
    }
    outcome.exited = WIFEXITED(status);
    outcome.status = outcome.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    outcome.out = drain(out_fd);
    outcome.err = drain(err_fd);
    ::close(in_fd);
    ::close(out_fd);
    ::close(err_fd);
    return outcome;
}

}  // namespace

ProgramOutcome run_program(const ProgramRun& run) {
    bool hung = false;
    return run_child(run, std::nullopt, hung);
}

ProgramOutcome run_program(const ProgramRun& run, const std::function<void()>& in_child) {
    bool hung = false;
    return run_child(run, std::nullopt, hung, in_child);
}

DeadlineOutcome run_program_with_deadline(const ProgramRun& run, int deadline_seconds) {
    DeadlineOutcome result;
    result.outcome = run_child(run, deadline_seconds, result.hung);
    return result;
}

}  // namespace romburn::test
