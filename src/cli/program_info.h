// The three words every program of ours answers before it does anything
// else: --help, -h and --version, each only as the whole first argument.
// Any other first argument (a DOS image name such as -X.BIN, or ./-h for an
// image really named -h) is the program's own business.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#ifndef ROMBURN_VERSION
#error "ROMBURN_VERSION (the project's version, X.Y.Z) must be defined by the build"
#endif

namespace romburn {

inline constexpr const char* kProgramVersion = ROMBURN_VERSION;

enum class ProgramRequest { Help, Version };

// What the first argument asks for, when it is exactly one of the three words.
inline std::optional<ProgramRequest> program_request(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) return std::nullopt;
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") return ProgramRequest::Help;
    if (first == "--version") return ProgramRequest::Version;
    return std::nullopt;
}

// "NAME X.Y.Z" and a line break.
inline std::string version_line(std::string_view program) {
    return std::string(program) + " " + kProgramVersion + "\n";
}

}  // namespace romburn
