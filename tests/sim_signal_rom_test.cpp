// romburn-sim ended by a signal: once the simulated drive has programmed its
// flash, SIGTERM, SIGINT, SIGHUP and SIGQUIT still leave the new ROM in the
// ROM file (and before it has, the old one, with no temporary file left; a
// signal that comes after the flash-write packet waits for the image, or
// here, with a drive that never asks for it, for the key that ends the run);
// and the terminal's settings are the same after the program is cut off by
// SIGPIPE, as in `romburn-sim IMAGE.BIN | head -c 20`.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/layout.h"
#include "image_builder.h"
#include "support/child_process.h"
#include "support/image_dir.h"
#include "support/pty.h"
#include "support/run_helpers.h"
#include "support/sim_run.h"
#include "support/terminal_settings.h"

namespace romburn::test {
namespace {

namespace fs = std::filesystem;

// Starts romburn-sim in `dir` with the given fault and ROM file, standard
// input from a pipe (its write side returned in `key_fd`: a byte written
// there is a key) and standard output into a pipe (returned in `out_fd`);
// every signal at its default action, no core file.
pid_t start_sim(const fs::path& dir, const char* fault, int& out_fd, int& key_fd) {
    int out[2];
    int in[2];
    if (::pipe(out) != 0) return -1;
    if (::pipe(in) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        ::close(in[1]);
        child_starts_fresh();
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(null_fd, 2);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::setenv("ROMBURN_SIM_ROM", "ROM.BIN", 1);
        ::setenv("ROMBURN_SIM_FAULT", fault, 1);
        ::execl(ROMBURN_SIM_PATH, ROMBURN_SIM_PATH, "NEW.BIN", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    out_fd = out[0];
    key_fd = in[1];
    return child;
}

// Reads `fd` until `marker` has arrived; false at the end of the stream or
// after a deadline that only keeps a broken build from hanging the suite.
bool read_until(int fd, std::string& text, const std::string& marker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find(marker) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Processor time the process has used, in clock ticks (user and system).
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close_paren = all.rfind(')');
    if (close_paren == std::string::npos) return -1;
    std::istringstream fields(all.substr(close_paren + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // Fields 3 to 13 come first; utime and stime are fields 14 and 15.
    for (int k = 3; k <= 13; ++k) fields >> field;
    fields >> utime >> stime;
    return utime + stime;
}

// Lets the child work in its endless wait until it has spent `ticks` of
// processor time there: far more than the image transfer and the flash
// programming before that wait take, so the drive is past them.
bool spend_in_wait(pid_t child, long ticks) {
    const long start = cpu_ticks(child);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const long now = cpu_ticks(child);
        if (start < 0 || now < 0) return false;
        if (now - start >= ticks) return true;
        ::usleep(5000);
    }
    return false;
}

struct SignalCase {
    const char* name;
    int signal_number;
    const char* fault;
    bool programmed;  // the drive has programmed its flash when the signal comes
    // The signal comes after the flash-write packet, before the image: it
    // waits, and acts once a key has ended the run.
    bool held;
};

using test::PrintTo;

class SignalDuringRun : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringRun, RomFileHoldsWhatTheFlashHolds) {
    const SignalCase& c = GetParam();
    ImageDir dir;
    const auto old_rom = tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "1.00"), 5);
    const auto image = tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00"), 6);
    dir.write("ROM.BIN", old_rom);
    dir.write("NEW.BIN", image);

    int out_fd = -1;
    int key_fd = -1;
    const pid_t child = start_sim(dir.path(), c.fault, out_fd, key_fd);
    ASSERT_GT(child, 0);
    std::string text;
    const bool executing = read_until(out_fd, text, "Executing!\n");
    const bool waited = executing && spend_in_wait(child, 30);
    ::kill(child, waited ? c.signal_number : SIGKILL);
    // A held signal leaves the program in its wait until the key comes.
    const bool still_waiting = waited && c.held && spend_in_wait(child, 30);
    if (still_waiting) {
        [[maybe_unused]] const auto pressed = ::write(key_fd, "k", 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(out_fd);
    ::close(key_fd);

    ASSERT_TRUE(executing) << text;
    ASSERT_TRUE(waited);
    EXPECT_EQ(still_waiting, c.held) << "the signal waited for the key";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal_number) << "ended as the signal ends it";
    EXPECT_EQ(tools::read_file((dir.path() / "ROM.BIN").string()), c.programmed ? image : old_rom);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NEW.BIN", "ROM.BIN"}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringRun,
    ::testing::Values(SignalCase{"TermAfterFlashProgrammed", SIGTERM, "no-restart-signature", true, false},
                      SignalCase{"IntAfterFlashProgrammed", SIGINT, "no-restart-signature", true, false},
                      SignalCase{"HupAfterFlashProgrammed", SIGHUP, "no-restart-signature", true, false},
                      SignalCase{"QuitAfterFlashProgrammed", SIGQUIT, "no-restart-signature", true, false},
                      SignalCase{"TermBeforeAnyImageData", SIGTERM, "busy-after-packet", false, true},
                      SignalCase{"QuitBeforeAnyImageData", SIGQUIT, "busy-after-packet", false, true}),
    CaseName());

// ---- the terminal after SIGPIPE

struct Terminal : Pty {
    // Everything the terminal has shown so far.
    std::string drain() const {
        std::string text;
        pollfd ready{master, POLLIN, 0};
        while (::poll(&ready, 1, 50) > 0) {
            char buffer[512];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
};

// A child in a session of its own with the terminal as its controlling
// terminal and as standard input and error; standard output is `out_fd`
// (the terminal when negative). It runs `argv`.
pid_t start_on_terminal(const Terminal& terminal, const fs::path& dir, int out_fd, std::vector<std::string> argv) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::ioctl(terminal.slave, TIOCSCTTY, 0);
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        ::dup2(terminal.slave, 0);
        ::dup2(out_fd >= 0 ? out_fd : terminal.slave, 1);
        ::dup2(terminal.slave, 2);
        ::close(terminal.master);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return child;
}

// The output pipe has no reader at all: the first console line raises
// SIGPIPE while the keyboard holds the terminal raw.
TEST(RomburnSimSigpipe, TerminalComesBackWhenTheReaderIsGone) {
    ImageDir dir;
    dir.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00")));
    Terminal terminal;
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &before), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);

    const pid_t child = start_on_terminal(terminal, dir.path(), out[1], {ROMBURN_SIM_PATH, "NEW.BIN"});
    ASSERT_GT(child, 0);
    ::close(out[1]);
    int status = 0;
    ASSERT_TRUE(wait_or_kill(child, status));
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);

    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_TRUE(same_settings(before, after));
}

// The pipeline as a person types it, on a terminal.
TEST(RomburnSimSigpipe, TerminalIsTheSameAfterAPipeIntoHead) {
    ImageDir dir;
    dir.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00")));
    Terminal terminal;
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &before), 0);

    const std::string pipeline = std::string(ROMBURN_SIM_PATH) + " NEW.BIN | head -c 20";
    const pid_t child = start_on_terminal(terminal, dir.path(), -1, {"/bin/sh", "-c", pipeline});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(wait_or_kill(child, status));
    const std::string shown = terminal.drain();
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "head's status";
    // Standard output stops at head's 20 bytes, which head writes at once;
    // what else reached the terminal, before or after them, is romburn-sim's
    // standard error (the progress line, notes), as far as the run got
    // before the pipe broke.
    std::string rest = shown;
    const std::size_t head_text = rest.find("Flash Rom write prog");
    ASSERT_NE(head_text, std::string::npos) << shown;
    rest.erase(head_text, 20);
    EXPECT_EQ(rest.find("Flash Rom"), std::string::npos) << shown;
    for (const std::string erase : {"\r\x1b[K", "\r", "\n"}) {
        for (std::size_t at; (at = rest.find(erase)) != std::string::npos;) rest.replace(at, erase.size(), "|");
    }
    std::stringstream pieces(rest);
    for (std::string piece; std::getline(pieces, piece, '|');) {
        if (!piece.empty()) {
            EXPECT_EQ(piece.rfind("romburn-sim: ", 0), 0u) << piece;
        }
    }
    EXPECT_TRUE(same_settings(before, after));
}

}  // namespace
}  // namespace romburn::test
