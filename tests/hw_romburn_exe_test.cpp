// The executables as an operator meets them: romburn refusing to run without
// the right to the ports, and a key press at the terminal ending an endless
// busy wait with the terminal's settings given back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image_builder.h"
#include "support/child_process.h"
#include "support/hw_program.h"
#include "support/image_dir.h"
#include "support/run_program.h"
#include "support/terminal_settings.h"

namespace romburn::test {
namespace {

// A sample 64 KB image under a short name.
void write_sample_image(const ImageDir& folder) {
    folder.write("IMAGE.BIN", tools::build_image(65536, image::Layout::Standard, image::ImageFields{}));
}

// Without the right to the ports, romburn says so on stderr and ends with 0.
// Had it touched a port without ioperm, the IN or OUT would have trapped and
// the process would have died by a signal instead of exiting.
TEST(RomburnExecutable, RefusesWithoutPortPermission) {
    ImageDir folder;
    write_sample_image(folder);
    // Past the driver check, on any machine: the permission is what is tested.
    const auto outcome =
        run_romburn(RomburnBuild::RealAsNobody, {{"IMAGE.BIN"}, folder.path(), {{"ROMBURN_FORCE_CHANNEL", "1"}}, ""});
    ASSERT_TRUE(outcome.exited) << "status " << outcome.status;
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "") << "nothing of the run may start";
    EXPECT_NE(outcome.err.find("not running as root"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("0x170-0x177 and 0x376"), std::string::npos) << outcome.err;
}

// The suite's build of romburn has no port access at all: a run that gets as
// far as asking for the ports stops there with one line and SIGABRT, on the
// primary channel as on the secondary.
TEST(RomburnNoPorts, AbortsWhereTheRealProgramWouldAskForThePorts) {
    ImageDir folder;
    write_sample_image(folder);
    struct Case {
        std::vector<std::string> words;
        const char* line;
    };
    for (const Case& c :
         {Case{{"IMAGE.BIN"}, "romburn-noports: ioperm for port 0x170 in a build without port access\n"},
          Case{{"IMAGE.BIN", "/PM"}, "romburn-noports: ioperm for port 0x1F0 in a build without port access\n"}}) {
        const auto outcome =
            run_romburn(RomburnBuild::NoPorts, {c.words, folder.path(), {{"ROMBURN_FORCE_CHANNEL", "1"}}, ""});
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.status, -SIGABRT);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.ends_with(c.line)) << outcome.err;
    }
}

// Reads the pty's master side until `marker` has arrived or the child ends;
// the deadline only keeps a broken build from hanging the suite.
bool read_until(int master, std::string& text, const std::string& marker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find(marker) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// The simulated drive stays busy for ever after the flash-write packet; only
// a key ends that wait. The run then ends with 0 and prints only the note on
// where it stopped, and the terminal has exactly its settings from before the
// run.
TEST(RomburnSimTerminal, KeyEndsEndlessBusyWaitAndTerminalComesBack) {
    ImageDir folder;
    write_sample_image(folder);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        if (::chdir(folder.path().c_str()) != 0) ::_exit(126);
        ::setenv("ROMBURN_SIM_FAULT", "busy-after-packet", 1);
        ::execl(ROMBURN_SIM_PATH, ROMBURN_SIM_PATH, "IMAGE.BIN", static_cast<char*>(nullptr));
        ::_exit(127);
    }

    std::string text;
    const bool reached = read_until(master, text, "Executing!\r\n");
    termios during{};
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
    if (reached) {
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0U) << "the run holds the terminal raw";
        ASSERT_EQ(::write(master, "q", 1), 1);
    }
    int status = 0;
    const bool done = wait_or_kill(child, status);
    // Whatever the child still printed after the key.
    pollfd ready{master, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0) {
        char buffer[512];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    ::close(master);
    ::close(slave);

    ASSERT_TRUE(reached) << "no \"Executing!\" on the terminal: " << text;
    ASSERT_TRUE(done) << "the key did not end the wait";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The key lands in the endless wait after the flash-write packet, or, on a
    // slow machine, in the DRQ wait just before the packet: the note says which.
    const std::string rest = text.substr(text.find("Executing!\r\n") + 12);
    EXPECT_TRUE(rest ==
                    "romburn-sim: a key ended the run while it was waiting for the drive to take the flash-write "
                    "command and ask for the image; the flash-write command had gone out, so the drive's firmware "
                    "may be incomplete: keep the drive powered until a new update has completed.\r\n" ||
                rest ==
                    "romburn-sim: a key ended the run while it was waiting for the drive to be ready for the "
                    "flash-write command; the flash-write command had not been sent, so the drive's firmware is "
                    "unchanged.\r\n")
        << "only the note after the key: " << rest;
    EXPECT_TRUE(same_settings(before, after));
}

}  // namespace
}  // namespace romburn::test
