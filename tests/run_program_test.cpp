// The suite's process runner when the child cannot become the program: a
// folder it cannot enter, a program that is not there or not executable. The
// child says why on standard error, in one line, so a test that reads the
// outcome shows the reason instead of a bare 126 or 127.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/image_dir.h"
#include "support/run_program.h"

namespace romburn::test {
namespace {

struct SetUpCase {
    const char* name;
    const char* program;  // in the case's folder unless absolute
    const char* folder;   // empty: the case's folder
    int status;
    const char* reason;  // the line after "run_program: cannot "
};

TEST(RunProgram, ChildThatCannotStartSaysWhy) {
    const std::vector<SetUpCase> cases = {
        {"no such folder", "/bin/true", "/nonexistent-romburn-folder", 126,
         "enter the folder /nonexistent-romburn-folder: No such file or directory\n"},
        {"no such program", "NOPROG", "", 127, "start {folder}/NOPROG: No such file or directory\n"},
        {"not executable", "IMAGE.BIN", "", 127, "start {folder}/IMAGE.BIN: Permission denied\n"},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageDir dir;
        dir.write("IMAGE.BIN", std::vector<std::uint8_t>(16, 0));
        const std::string program = c.program[0] == '/' ? std::string(c.program) : (dir.path() / c.program).string();
        const std::filesystem::path folder = c.folder[0] == '\0' ? dir.path() : std::filesystem::path(c.folder);
        ProgramRun run;
        run.args = {program};
        run.folder = folder;
        const auto outcome = run_program(run);
        std::string reason = c.reason;
        if (const auto at = reason.find("{folder}"); at != std::string::npos) {
            reason.replace(at, 8, dir.path().string());
        }
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "run_program: cannot " + reason);
    }
}

}  // namespace
}  // namespace romburn::test
