// romburn-sim ended by a signal: once the simulated drive has programmed its
// flash, SIGTERM, SIGINT, SIGHUP and SIGQUIT still leave the new ROM in the
// ROM file (and before it has, the old one, with no temporary file left; a
// signal that comes after the flash-write packet waits for the image, or
// here, with a drive that never asks for it, for the key that ends the run);
// and the terminal's settings are the same after the program is cut off by
// SIGPIPE, as in `romburn-sim IMAGE.BIN | head -c 20`.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/layout.h"
#include "image_builder.h"
#include "support/image_dir.h"
#include "support/pty.h"
#include "support/read_until.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sim_run.h"
#include "support/terminal_settings.h"

namespace romburn::test {
namespace {

namespace fs = std::filesystem;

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

    // Standard input from a pipe (a byte written to it is a key), standard
    // output into one; every signal at its default action, no core file.
    int out[2];
    int in[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    const int out_fd = out[0];
    const int key_fd = in[1];
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    ProgramRun run{{ROMBURN_SIM_PATH, "NEW.BIN"},
                   dir.path(),
                   {{"ROMBURN_SIM_ROM", "ROM.BIN"}, {"ROMBURN_SIM_FAULT", c.fault}},
                   ""};
    run.in_fd = in[0];
    run.out_fd = out[1];
    run.err_fd = null_fd;
    run.fresh_signals = true;
    std::string text;
    bool executing = false;
    bool waited = false;
    bool still_waiting = false;
    run.while_running = [&](pid_t child) {
        ::close(out[1]);
        ::close(in[0]);
        executing = read_until(out_fd, text, "Executing!\n");
        waited = executing && spend_in_wait(child, 30);
        ::kill(child, waited ? c.signal_number : SIGKILL);
        // A held signal leaves the program in its wait until the key comes.
        still_waiting = waited && c.held && spend_in_wait(child, 30);
        if (still_waiting) {
            [[maybe_unused]] const auto pressed = ::write(key_fd, "k", 1);
        }
    };
    const auto outcome = run_program(run);
    ::close(out_fd);
    ::close(key_fd);
    ::close(null_fd);

    ASSERT_TRUE(executing) << text;
    ASSERT_TRUE(waited);
    EXPECT_EQ(still_waiting, c.held) << "the signal waited for the key";
    ASSERT_FALSE(outcome.exited);
    EXPECT_EQ(-outcome.status, c.signal_number) << "ended as the signal ends it";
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

// A run in a session of its own with the terminal as its controlling
// terminal and as standard input and error; standard output is `out_fd`
// (the terminal when negative). `while_running` is called once it runs.
ProgramOutcome run_on_terminal(const Terminal& terminal, const fs::path& dir, int out_fd, std::vector<std::string> argv,
                               std::function<void(pid_t)> while_running = {}) {
    ProgramRun run{std::move(argv), dir, {}, ""};
    run.in_fd = terminal.slave;
    run.out_fd = out_fd >= 0 ? out_fd : terminal.slave;
    run.err_fd = terminal.slave;
    run.master = terminal.master;
    run.terminal = true;
    run.fresh_signals = true;
    run.while_running = std::move(while_running);
    return run_program(within_deadline(run));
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

    const auto outcome =
        run_on_terminal(terminal, dir.path(), out[1], {ROMBURN_SIM_PATH, "NEW.BIN"}, [&](pid_t) { ::close(out[1]); });
    ASSERT_FALSE(outcome.hung);
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);

    ASSERT_FALSE(outcome.exited);
    EXPECT_EQ(-outcome.status, SIGPIPE);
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
    const auto outcome = run_on_terminal(terminal, dir.path(), -1, {"/bin/sh", "-c", pipeline});
    ASSERT_FALSE(outcome.hung);
    // What arrived while the pipeline ran, and what is still on its way.
    const std::string shown = outcome.master_text + terminal.drain();
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);

    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0) << "head's status";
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
