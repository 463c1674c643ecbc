// The keyboard poll on standard input in each of its shapes: a pipe, a
// regular file, /dev/null, a closed descriptor, and a pseudo-terminal whose
// settings must come back on every way out, a signal included.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/pty.h"
#include "support/run_helpers.h"
#include "support/terminal_settings.h"
#include "terminal/terminal_keyboard.h"

namespace romburn::test {
namespace {

using test::PrintTo;

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~Pipe() {
        if (read_end >= 0) ::close(read_end);
        if (write_end >= 0) ::close(write_end);
    }
};

TEST(KeyboardPipe, AWaitingByteIsAKeyThatStaysUntilRead) {
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    TerminalKeyboard keyboard(pipe.read_end);
    EXPECT_FALSE(keyboard.is_terminal());
    EXPECT_FALSE(keyboard.key_waiting());
    ASSERT_EQ(::write(pipe.write_end, "k", 1), 1);
    EXPECT_TRUE(keyboard.key_waiting());
    EXPECT_TRUE(keyboard.key_waiting()) << "the poll must not take the key";
    char byte = 0;
    ASSERT_EQ(::read(pipe.read_end, &byte, 1), 1);
    EXPECT_EQ(byte, 'k');
    EXPECT_FALSE(keyboard.key_waiting());
}

TEST(KeyboardPipe, AClosedEmptyPipeIsNoKey) {
    Pipe pipe;
    ::close(pipe.write_end);
    pipe.write_end = -1;
    TerminalKeyboard keyboard(pipe.read_end);
    EXPECT_FALSE(keyboard.key_waiting());
}

TEST(KeyboardFile, BytesLeftAfterThePositionAreAKey) {
    char path[] = "/tmp/romburn-keyboard-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    {
        TerminalKeyboard keyboard(fd);
        EXPECT_FALSE(keyboard.key_waiting()) << "empty file";
        ASSERT_EQ(::write(fd, "ab", 2), 2);
        EXPECT_FALSE(keyboard.key_waiting()) << "position at the end";
        ASSERT_EQ(::lseek(fd, 1, SEEK_SET), 1);
        EXPECT_TRUE(keyboard.key_waiting());
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1) << "the poll must not move the position";
    }
    ::close(fd);
}

TEST(KeyboardOther, DevNullAndAClosedDescriptorAreNoKey) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null_fd, 0);
    {
        TerminalKeyboard keyboard(null_fd);
        EXPECT_FALSE(keyboard.is_terminal());
        EXPECT_FALSE(keyboard.key_waiting());
    }
    ::close(null_fd);
    // A descriptor number nothing is open on any more.
    const int closed_fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(closed_fd, 0);
    ::close(closed_fd);
    TerminalKeyboard keyboard(closed_fd);
    EXPECT_FALSE(keyboard.key_waiting());
}

// Standard input closed when the run starts: a file the program opens later
// may get its number, and the bytes of that file are not keys.
TEST(KeyboardOther, ADescriptorClosedAtTheStartStaysNoKeyWhenItsNumberIsReused) {
    const int probe = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(probe, 0);
    ::close(probe);
    TerminalKeyboard keyboard(probe);
    char path[] = "/tmp/romburn-keyboard-XXXXXX";
    const int reused = ::mkstemp(path);
    ASSERT_GE(reused, 0);
    ::unlink(path);
    ASSERT_EQ(reused, probe) << "the lowest free number is the one just closed";
    ASSERT_EQ(::write(reused, "image bytes", 11), 11);
    ASSERT_EQ(::lseek(reused, 0, SEEK_SET), 0);
    EXPECT_FALSE(keyboard.key_waiting());
    keyboard.discard_key();
    EXPECT_EQ(::lseek(reused, 0, SEEK_CUR), 0) << "nothing was read from the file";
    ::close(reused);
}

TEST(KeyboardTerminal, RawWhileHeldRestoredAfterwards) {
    Pty pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0U) << "a fresh pty starts canonical";
    {
        TerminalKeyboard keyboard(pty.slave);
        EXPECT_TRUE(keyboard.is_terminal());
        termios during{};
        ASSERT_EQ(::tcgetattr(pty.slave, &during), 0);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0U);
        EXPECT_FALSE(keyboard.key_waiting());
        // One key, no Enter: waiting at once in non-canonical mode.
        ASSERT_EQ(::write(pty.master, "x", 1), 1);
        ::tcdrain(pty.master);
        for (int tries = 0; tries < 1000 && !keyboard.key_waiting(); ++tries) ::usleep(1000);
        EXPECT_TRUE(keyboard.key_waiting());
        EXPECT_TRUE(keyboard.key_waiting()) << "the poll must not take the key";
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(same_settings(before, after));
}

// SIGINT and SIGTERM end the process by their default action, and the
// terminal has its settings back when they do.
struct SignalCase {
    const char* name;
    int signal;
};

class KeyboardSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(KeyboardSignal, HandlerRestoresTerminalThenSignalEndsProcess) {
    const int signal_number = GetParam().signal;
    Pty pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    // The child starts from every signal's default, whatever the runner ignores (nohup).
    const pid_t child = ready_child([&pty](const ReadyCall& ready) {
        TerminalKeyboard keyboard(pty.slave);
        ready(keyboard.is_terminal());
    });
    ASSERT_GT(child, 0);
    termios during{};
    ASSERT_EQ(::tcgetattr(pty.slave, &during), 0);
    EXPECT_EQ(during.c_lflag & ICANON, 0U);
    ASSERT_EQ(::kill(child, signal_number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(same_settings(before, after));
}

INSTANTIATE_TEST_SUITE_P(Signals, KeyboardSignal,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"HangUp", SIGHUP}),
                         CaseName());

}  // namespace
}  // namespace romburn::test
