// Every way out by a signal: the terminal's settings come back before any
// signal whose default action ends the process ends it, while the program is
// stopped (^Z, SIGTTIN, SIGTTOU), and the program's own settings come back on
// SIGCONT. Registered exit actions run once each, latest first.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "signals/signal_exit.h"
#include "support/child_process.h"
#include "support/pty.h"
#include "support/run_helpers.h"
#include "terminal/terminal_keyboard.h"

namespace romburn::test {
namespace {

bool canonical(int fd) {
    termios now{};
    return ::tcgetattr(fd, &now) == 0 && (now.c_lflag & ICANON) != 0;
}

// A child that holds the terminal raw and then waits to be signalled; the
// parent learns that the settings are in place.
pid_t child_holding_keyboard(int terminal_fd) {
    return ready_child([terminal_fd](const ReadyCall& ready) {
        // A process group of its own under this one: not orphaned, so a stop
        // signal stops it even when the test runs without a controlling shell.
        ::setpgid(0, 0);
        TerminalKeyboard keyboard(terminal_fd);
        ready(keyboard.is_terminal());
    });
}

TEST(SignalExit, EveryTerminatingSignalRestoresTheTerminalThenEndsTheProcess) {
    Pty pty;
    ASSERT_TRUE(canonical(pty.slave));
    for (const int signal_number : terminating_signals()) {
        SCOPED_TRACE(::strsignal(signal_number));
        const pid_t child = child_holding_keyboard(pty.slave);
        ASSERT_GT(child, 0);
        EXPECT_FALSE(canonical(pty.slave));
        ASSERT_EQ(::kill(child, signal_number), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_TRUE(canonical(pty.slave));
    }
}

TEST(SignalExit, AStopGivesTheTerminalBackAndContinueTakesItAgain) {
    Pty pty;
    for (const int signal_number : stopping_signals()) {
        SCOPED_TRACE(::strsignal(signal_number));
        const pid_t child = child_holding_keyboard(pty.slave);
        ASSERT_GT(child, 0);
        ASSERT_EQ(::kill(child, signal_number), 0);
        int status = 0;
        if (!wait_within(child, status, WUNTRACED)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            FAIL() << "the child did not stop";
        }
        ASSERT_TRUE(WIFSTOPPED(status));
        EXPECT_TRUE(canonical(pty.slave)) << "settings while stopped";
        ASSERT_EQ(::kill(child, SIGCONT), 0);
        ASSERT_TRUE(wait_within(child, status, WCONTINUED));
        bool raw_again = false;
        for (int tries = 0; tries < 2000 && !raw_again; ++tries) {
            raw_again = !canonical(pty.slave);
            if (!raw_again) ::usleep(1000);
        }
        EXPECT_TRUE(raw_again) << "settings after SIGCONT";
        // A second stop works as the first: the handler is back in place.
        ASSERT_EQ(::kill(child, signal_number), 0);
        ASSERT_TRUE(wait_within(child, status, WUNTRACED));
        EXPECT_TRUE(WIFSTOPPED(status));
        EXPECT_TRUE(canonical(pty.slave));
        ::kill(child, SIGKILL);
        ::kill(child, SIGCONT);
        ::waitpid(child, &status, 0);
    }
}

// Exit actions write their mark to a pipe; the order tells which ran first.
struct Mark {
    int fd;
    char letter;
};
void write_mark(void* context) {
    const auto* mark = static_cast<const Mark*>(context);
    [[maybe_unused]] const auto written = ::write(mark->fd, &mark->letter, 1);
}

// A stop signal the kernel drops (a process group that no shell controls,
// as in a background job of a script) must not leave the terminal cooked
// while the program runs on.
TEST(SignalExit, ADroppedStopLeavesTheProgramsSettingsInPlace) {
    Pty pty;
    const pid_t child = ready_child([&pty](const ReadyCall& ready) {
        // A new session: this process group has no parent in the session, so
        // it is orphaned and the kernel discards SIGTSTP's stop.
        ::setsid();
        TerminalKeyboard keyboard(pty.slave);
        ::raise(SIGTSTP);
        ready(!canonical(pty.slave));
    });
    ASSERT_GT(child, 0) << "raw again after the dropped stop";
    ::kill(child, SIGKILL);
    int status = 0;
    EXPECT_TRUE(wait_or_kill(child, status));
}

TEST(SignalExit, ExitActionsRunOnceLatestFirstAndAnIgnoredSignalStaysIgnored) {
    const ChildOutput child = child_output([](int marks) {
        ::signal(SIGUSR2, SIG_IGN);
        Mark first{marks, 'a'};
        Mark second{marks, 'b'};
        Mark gone{marks, 'x'};
        SignalScope a(SignalActions{write_mark, nullptr, nullptr, &first});
        { SignalScope x(SignalActions{write_mark, nullptr, nullptr, &gone}); }
        SignalScope b(SignalActions{write_mark, nullptr, nullptr, &second});
        ::raise(SIGUSR2);  // ignored by the caller: nothing runs, nothing ends
        ::raise(SIGTERM);
        ::_exit(9);
    });
    ASSERT_TRUE(child.ended);
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), SIGTERM);
    EXPECT_EQ(child.bytes, "ba");
}

}  // namespace
}  // namespace romburn::test

namespace romburn::test {
namespace {

int g_alarm_fd = -1;  // the child's pipe for alarm_mark (a handler has no context)
extern "C" void alarm_mark(int) { [[maybe_unused]] const auto written = ::write(g_alarm_fd, "f", 1); }

// A fuzzer's timeout is a SIGALRM handler of its own: a scope leaves it in
// place while it lasts and after it ends, and still runs its actions on the
// signals it did take.
TEST(SignalExit, AHandlerInstalledBeforeTheScopeStaysInPlace) {
    const ChildOutput child = child_output([](int marks) {
        g_alarm_fd = marks;
        ::signal(SIGALRM, alarm_mark);
        Mark mark{marks, 'a'};
        {
            SignalScope scope(SignalActions{write_mark, nullptr, nullptr, &mark});
            ::raise(SIGALRM);
        }
        ::raise(SIGALRM);
        SignalScope scope(SignalActions{write_mark, nullptr, nullptr, &mark});
        ::raise(SIGTERM);
        ::_exit(9);
    });
    ASSERT_TRUE(child.ended);
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), SIGTERM);
    EXPECT_EQ(child.bytes, "ffa");
}

// Held signals wait, blocked, and act on release as on arrival; the faults
// are never held; once ignored, SIGPIPE stays ignored after the scopes end.
TEST(SignalExit, HeldSignalsActOnReleaseAndABrokenPipeFailsTheWriteOnly) {
    const ChildOutput child = child_output([](int marks) {
        const auto mark = [marks](char letter) { [[maybe_unused]] const auto w = ::write(marks, &letter, 1); };
        Mark exit_mark{marks, 'x'};
        std::optional<SignalScope> scope;
        scope.emplace(SignalActions{write_mark, nullptr, nullptr, &exit_mark});
        ignore_output_signals();
        scope.reset();
        int broken[2];
        if (::pipe(broken) != 0) ::_exit(3);
        ::close(broken[0]);
        if (::write(broken[1], "z", 1) < 0 && errno == EPIPE) mark('p');
        scope.emplace(SignalActions{write_mark, nullptr, nullptr, &exit_mark});
        hold_terminating_signals();
        sigset_t blocked;
        ::sigprocmask(SIG_SETMASK, nullptr, &blocked);
        if (sigismember(&blocked, SIGSEGV) == 0 && sigismember(&blocked, SIGBUS) == 0) mark('s');
        ::kill(::getpid(), SIGTERM);
        ::kill(::getpid(), SIGINT);
        mark('h');
        release_terminating_signals();
        ::_exit(9);
    });
    ASSERT_TRUE(child.ended);
    ASSERT_TRUE(WIFSIGNALED(child.status));
    // The lower-numbered of the two pending signals comes first.
    EXPECT_EQ(WTERMSIG(child.status), SIGINT);
    EXPECT_EQ(child.bytes, "pshx");
}

// Scopes that end out of order leave a free slot that a later scope takes:
// the exit actions still run by registration, latest first. Each case opens
// and closes scopes in turn ('+x' opens the scope that writes x, '-x' ends
// it) and names the marks a SIGTERM then writes.
struct OrderCase {
    const char* name;
    std::vector<std::string> moves;
    std::string seen;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class ExitActionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ExitActionOrder, LatestRegistrationFirstWhateverSlotItTook) {
    const OrderCase& c = GetParam();
    const ChildOutput child = child_output([&c](int marks) {
        std::array<Mark, 26> letters{};
        std::array<std::optional<SignalScope>, 26> scopes;
        for (const std::string& move : c.moves) {
            const auto k = static_cast<std::size_t>(move[1] - 'a');
            if (move[0] == '+') {
                letters[k] = Mark{marks, move[1]};
                scopes[k].emplace(SignalActions{write_mark, nullptr, nullptr, &letters[k]});
            } else {
                scopes[k].reset();
            }
        }
        ::raise(SIGTERM);
        ::_exit(9);
    });
    ASSERT_TRUE(child.ended);
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), SIGTERM);
    EXPECT_EQ(child.bytes, c.seen);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, ExitActionOrder,
    ::testing::Values(OrderCase{"Nested", {"+a", "+b", "+c"}, "cba"},
                      OrderCase{"FirstEndsThenANewOne", {"+a", "+b", "-a", "+c"}, "cb"},
                      OrderCase{"MiddleEndsThenTwoNewOnes", {"+a", "+b", "+c", "-b", "+d", "+e"}, "edca"},
                      OrderCase{"AllEndThenNewOnes", {"+a", "+b", "-a", "-b", "+c", "+d"}, "dc"}),
    CaseName());

}  // namespace
}  // namespace romburn::test
