// --help, -h and --version for the updater's executables (romburn and
// romburn-sim). Help is the usage screen exactly as "/?" shows it, printed by
// display_option through the console it is given; the version is one line.
// Both end the run with status 0 before any port, file or variable is read.
#pragma once

#include <optional>
#include <string_view>

#include "cli/program_info.h"
#include "driver/romburn.h"

namespace romburn {

// The exit status when the first argument was one of the three words and has
// been answered; nullopt otherwise, and nothing was done.
inline std::optional<int> answer_program_request(std::string_view program, int argc, const char* const* argv,
                                                 Platform& console) {
    const auto request = program_request(argc, argv);
    if (!request) return std::nullopt;
    if (*request == ProgramRequest::Help) {
        NoRunObserver unwatched;
        Romburn(console, unwatched).display_option();
    } else {
        console.write(version_line(program));
    }
    return 0;
}

}  // namespace romburn
