// A platform that only collects text: what the updater's command-line and
// image steps say, kept for a screen or a message. It has no I/O ports; a
// port access through it is a fault of ours, said and aborted.
#pragma once

#include <cstdio>
#include <string>

#include "no_ports/no_ports_platform.h"

namespace romburn {

class TextOnlyPlatform final : public NoPortsPlatform {
public:
    // `doing` names the work in the fault's line: "reading an image".
    explicit TextOnlyPlatform(const char* doing) : doing_(doing) {}

    bool _kbhit() override { return false; }
    std::uint32_t time() override { return 0; }
    void write(std::string_view text) override { said.append(text); }
    void diagnostic(std::string_view text) override { said.append(text); }

    // Everything written, console text and notes in the order they came.
    std::string said;

private:
    std::string port_fault(const char* /*access*/, std::uint16_t port) const override {
        char line[96];
        std::snprintf(line, sizeof line, "internal error: port 0x%03X reached while %s\n", unsigned{port}, doing_);
        return line;
    }

    const char* doing_;
};

}  // namespace romburn
