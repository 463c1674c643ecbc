// The guard of the flash write follows the run's steps: nothing before the
// flash-write packet; from the step after it, SIGPIPE ignored and the
// terminating signals held; released at the first step that sends no
// block, or when the run ends. Each case runs in a child of its own, since
// the guard changes the process's signal settings.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signals/flash_window.h"
#include "support/child_process.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

// 'h' when SIGTERM is blocked, 'i' when SIGPIPE is ignored, '-' otherwise;
// one pair per step.
std::string state_letters() {
    sigset_t blocked;
    ::sigprocmask(SIG_SETMASK, nullptr, &blocked);
    struct sigaction pipe_action {};
    ::sigaction(SIGPIPE, nullptr, &pipe_action);
    std::string letters;
    letters += sigismember(&blocked, SIGTERM) == 1 ? 'h' : '-';
    letters += pipe_action.sa_handler == SIG_IGN ? 'i' : '-';
    return letters;
}

struct WindowCase {
    const char* name;
    std::vector<RunStep> steps;
    bool end_run;         // run_ended() after the steps
    std::string letters;  // after each step (and after the end)
};

using test::PrintTo;

class FlashWindowSteps : public ::testing::TestWithParam<WindowCase> {};

TEST_P(FlashWindowSteps, HoldsFromThePacketToTheLastBlock) {
    const WindowCase& c = GetParam();
    const ChildOutput child = child_output([&c](int fd) {
        std::string letters;
        {
            FlashWindow window;
            for (const RunStep& step : c.steps) {
                window.step(step);
                letters += state_letters();
            }
            if (c.end_run) {
                window.run_ended();
                letters += state_letters();
            }
        }
        [[maybe_unused]] const auto written = ::write(fd, letters.data(), letters.size());
    });
    ASSERT_TRUE(child.ended);
    EXPECT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(child.bytes, c.letters);
}

const RunStep kReady{"the drive to be ready", false, 0, 0};
const RunStep kPacketSent{"the drive to ask for the image", true, 0, 0};
const RunStep kBlock1{"block 1", true, 1, 16};
const RunStep kBlock16{"block 16", true, 16, 16};
const RunStep kAfterImage{"the drive to finish with the image", true, 0, 0};

INSTANTIATE_TEST_SUITE_P(Steps, FlashWindowSteps,
                         ::testing::Values(WindowCase{"BeforeThePacketNothing", {kReady, kReady}, true, "------"},
                                           WindowCase{
                                               "WholeImage",
                                               {kReady, kPacketSent, kBlock1, kBlock16, kAfterImage, kAfterImage},
                                               false,
                                               "--hihihi-i-i"},
                                           WindowCase{"NoBlockAskedFor", {kPacketSent, kAfterImage}, false, "hi-i"},
                                           WindowCase{"RunEndsMidImage", {kPacketSent, kBlock1}, true, "hihi-i"}),
                         CaseName());

}  // namespace
}  // namespace romburn::test
