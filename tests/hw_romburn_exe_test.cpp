// The executables as an operator meets them: romburn refusing to run without
// the right to the ports, and a key press at the terminal ending an endless
// busy wait with the terminal's settings given back.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/hw_program.h"
#include "support/image_dir.h"
#include "support/pty.h"
#include "support/read_until.h"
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

// The simulated drive stays busy for ever after the flash-write packet; only
// a key ends that wait. The run then ends with 0 and prints only the note on
// where it stopped, and the terminal has exactly its settings from before the
// run.
TEST(RomburnSimTerminal, KeyEndsEndlessBusyWaitAndTerminalComesBack) {
    ImageDir folder;
    write_sample_image(folder);
    Pty pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);

    std::string text;
    bool reached = false;
    termios during{};
    int during_read = -1;
    ssize_t key_written = 0;
    ProgramRun run{{ROMBURN_SIM_PATH, "IMAGE.BIN"}, folder.path(), {{"ROMBURN_SIM_FAULT", "busy-after-packet"}}};
    run.in_fd = run.out_fd = run.err_fd = pty.slave;
    run.master = pty.master;
    run.terminal = true;
    run.deadline_seconds = kHangSeconds;
    run.while_running = [&](pid_t) {
        reached = read_until(pty.master, text, "Executing!\r\n");
        during_read = ::tcgetattr(pty.slave, &during);
        if (reached) key_written = ::write(pty.master, "q", 1);
    };
    const ProgramOutcome outcome = run_program(run);
    // Whatever the child still printed after the key.
    text += outcome.master_text;
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    ASSERT_EQ(during_read, 0);
    if (reached) {
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0U) << "the run holds the terminal raw";
        ASSERT_EQ(key_written, 1);
    }

    ASSERT_TRUE(reached) << "no \"Executing!\" on the terminal: " << text;
    ASSERT_FALSE(outcome.hung) << "the key did not end the wait";
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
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
