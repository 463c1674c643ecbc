// Runs an executable of ours as a user would: in a folder of the test's, with
// chosen environment variables and standard input, both output streams captured.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace romburn::test {

struct ProgramRun {
    std::vector<std::string> args;  // args[0] is the executable's path
    std::filesystem::path folder = ".";
    std::vector<std::pair<std::string, std::string>> env;  // set in the child only
    // Standard input: /dev/null when empty, otherwise a file holding these bytes
    // (a byte waiting on standard input counts as a key press).
    std::string input;
};

struct ProgramOutcome {
    bool exited = false;  // false: ended by a signal, `status` is minus its number
    int status = 0;
    std::string out;
    std::string err;
};

ProgramOutcome run_program(const ProgramRun& run);
// The same, with `in_child` run in the child after its streams, folder and
// environment are set, just before the program starts.
ProgramOutcome run_program(const ProgramRun& run, const std::function<void()>& in_child);

}  // namespace romburn::test
