// A platform with a console and no machine behind it: text goes to standard
// output, notes to standard error, and there are no I/O ports at all. It
// serves the runs that must touch no port (--help, --version) and the image
// report of romburn-info, which runs only the updater's image steps. A port
// access through it is a fault of ours: it says so and aborts.
#pragma once

#include <cstdio>
#include <ctime>

#include <string>
#include <string_view>

#include "no_ports/no_ports_platform.h"
#include "notes/stderr_notes.h"

namespace romburn {

class ConsoleOnlyPlatform final : public NoPortsPlatform {
public:
    // Notes go out in the shape of every note of `program` (its name first).
    explicit ConsoleOnlyPlatform(std::string_view program) : notes_(program) {}

    bool _kbhit() override { return false; }
    std::uint32_t time() override { return static_cast<std::uint32_t>(std::time(nullptr)); }

    void write(std::string_view text) override {
        to_stderr(notes_.console(text));
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    void diagnostic(std::string_view text) override { to_stderr(notes_.note(text)); }

private:
    static void to_stderr(const std::string& bytes) {
        if (bytes.empty()) return;
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
    }

    std::string port_fault(const char* access, std::uint16_t port) const override {
        char line[80];
        std::snprintf(line, sizeof line, "internal error: %s on port 0x%03X, but this run has no ports\n", access,
                      static_cast<unsigned>(port));
        return line;
    }

    StderrNotes notes_;
};

}  // namespace romburn
