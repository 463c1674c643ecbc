// The real back end's side of the notes: a key that ended a wait taken out
// of standard input in each of its shapes, and romburn's standard error
// lines each starting with its name, the updater's own notes included.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/hw_program.h"
#include "support/pty.h"
#include "support/run_program.h"
#include "terminal/terminal_keyboard.h"

namespace romburn::test {
namespace {

int waiting_on(int fd) {
    int count = -1;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// On a terminal every byte of the key goes, an escape sequence included.
TEST(DiscardKey, TerminalLosesEveryByteWaiting) {
    test::Pty pty;
    ASSERT_GE(pty.slave, 0);
    TerminalKeyboard keyboard(pty.slave);
    ASSERT_TRUE(keyboard.is_terminal());
    ASSERT_EQ(::write(pty.master, "\x1b[A", 3), 3);
    for (int k = 0; k < 200 && pty.waiting() < 3; ++k) ::usleep(1000);
    ASSERT_TRUE(keyboard.key_waiting());
    keyboard.discard_key();
    EXPECT_EQ(pty.waiting(), 0);
    EXPECT_FALSE(keyboard.key_waiting());
    keyboard.discard_key();  // nothing waiting: returns at once
    EXPECT_EQ(pty.waiting(), 0);
}

// Elsewhere the one byte that counted as the key goes and the rest stays.
TEST(DiscardKey, PipeLosesOneByte) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    TerminalKeyboard keyboard(ends[0]);
    keyboard.discard_key();  // empty pipe: must not block
    ASSERT_EQ(::write(ends[1], "ab", 2), 2);
    keyboard.discard_key();
    EXPECT_EQ(waiting_on(ends[0]), 1);
    char rest = 0;
    EXPECT_EQ(::read(ends[0], &rest, 1), 1);
    EXPECT_EQ(rest, 'b');
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(DiscardKey, RegularFileMovesPastOneByte) {
    const int fd = test::temporary_file();
    ASSERT_EQ(::write(fd, "kq", 2), 2);
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    TerminalKeyboard keyboard(fd);
    keyboard.discard_key();
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1);
    keyboard.discard_key();
    keyboard.discard_key();  // at the end: nothing to read
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2);
    ::close(fd);
}

TEST(DiscardKey, DevNullAndClosedDescriptorReadNothing) {
    const int null = ::open("/dev/null", O_RDONLY);
    TerminalKeyboard on_null(null);
    on_null.discard_key();
    EXPECT_FALSE(on_null.key_waiting());
    ::close(null);
    TerminalKeyboard on_closed(1000);
    on_closed.discard_key();
    EXPECT_FALSE(on_closed.key_waiting());
}

// The updater's own note, passed without a name, gets romburn's on the way
// out; the back end's own notes already carry it and keep it once.
TEST(RomburnNotes, EveryStandardErrorLineStartsWithTheName) {
    const auto long_name = test::run_romburn(RomburnBuild::NoPorts, {{"NEWFIRMWARE.BIN"}, ".", {}, ""});
    ASSERT_TRUE(long_name.exited);
    EXPECT_EQ(long_name.status, 0);
    EXPECT_EQ(long_name.out, "");
    EXPECT_EQ(long_name.err, "romburn: The image file name is longer than 12 characters; nothing was done.\n");

    const auto long_option = test::run_romburn(RomburnBuild::NoPorts, {{"NEW.BIN", "/SSNN"}, ".", {}, ""});
    ASSERT_TRUE(long_option.exited);
    EXPECT_EQ(long_option.err, "romburn: The option is longer than 4 characters; nothing was done.\n");
}

}  // namespace
}  // namespace romburn::test
