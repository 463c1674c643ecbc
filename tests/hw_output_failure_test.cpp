// The real back end's output path, without a port: a write to standard
// output that fails (a full disk; a reader gone once the flash-write packet
// is out) stops standard output, the process goes on, and at the end of the
// run one line on standard error says that standard output is incomplete
// and why. Each case runs in a child whose standard streams it sets.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "hw/linux_platform.h"
#include "support/child_process.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

struct OutputCase {
    const char* name;
    bool broken_pipe;  // otherwise /dev/full
    const char* reason;
};

using test::PrintTo;

class LinuxOutputFailure : public ::testing::TestWithParam<OutputCase> {};

TEST_P(LinuxOutputFailure, StopsStandardOutputAndSaysSoAtTheEnd) {
    const OutputCase& c = GetParam();
    const ChildOutput child = child_output([&c](int err) {
        int out = -1;
        if (c.broken_pipe) {
            int fds[2];
            if (::pipe(fds) != 0) ::_exit(3);
            ::close(fds[0]);
            out = fds[1];
        } else {
            out = ::open("/dev/full", O_WRONLY);
        }
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        {
            hw::LinuxPlatform platform;
            platform.guard_flash_write();
            platform.step(RunStep{"the drive to ask for the image", true, 0, 0});
            platform.write("Executing!\n");
            platform.write("Result F/W Version = ");
            platform.diagnostic("the run went on\n");
            platform.end_run();
        }
        ::_exit(7);
    });
    ASSERT_TRUE(child.ended);
    ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status);
    EXPECT_EQ(WEXITSTATUS(child.status), 7);
    // The console line is open after "= ", so the notes begin on a line of their own.
    EXPECT_EQ(child.bytes,
              "\nromburn: the run went on\nromburn: standard output is incomplete: " + std::string(c.reason) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, LinuxOutputFailure,
                         ::testing::Values(OutputCase{"FullDisk", false, "No space left on device"},
                                           OutputCase{"ReaderGone", true, "Broken pipe"}),
                         CaseName());

}  // namespace
}  // namespace romburn::test
