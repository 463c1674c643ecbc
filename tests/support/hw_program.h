// romburn, the real-port program, as the suite may run it on the machine
// that runs the tests: never with the right to a port. Every run of it in a
// test goes through run_romburn.
//
//   NoPorts          romburn-noports: the same program whose IN, OUT and
//                    ioperm write one line to standard error and abort
//   NoPortsAsNobody  the same, as the user nobody without any capability
//                    (a masked /proc/ioports, for example)
//   RealAsNobody     the real romburn as nobody without CAP_SYS_RAWIO: the
//                    kernel refuses it the ports, and an IN or OUT without
//                    them would kill it by a signal
//
// A child that cannot give up root and its capabilities is not run; the
// test fails (it does not skip).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace romburn::test {

enum class RomburnBuild { NoPorts, NoPortsAsNobody, RealAsNobody };

struct RomburnRun {
    std::vector<std::string> words;  // the command line after the program's name
    std::filesystem::path folder = ".";
    std::vector<std::pair<std::string, std::string>> env;
    std::string input;
};

ProgramOutcome run_romburn(RomburnBuild build, const RomburnRun& run);

// The path of romburn-noports, for tables of programs run by run_program.
inline constexpr const char* kRomburnNoPortsPath = ROMBURN_NOPORTS_PATH;

}  // namespace romburn::test
