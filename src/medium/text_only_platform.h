// A platform that only collects text: what romburn's command-line and image
// steps say about an image, kept for the screen. It has no I/O ports; a port
// access through it is a fault of ours, said and aborted.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace romburn::medium {

class TextOnlyPlatform final : public Platform {
public:
    std::uint8_t _inp(std::uint16_t port) override { no_ports(port); }
    void _outp(std::uint16_t port, std::uint8_t) override { no_ports(port); }
    std::uint16_t _inpw(std::uint16_t port) override { no_ports(port); }
    void _outpw(std::uint16_t port, std::uint16_t) override { no_ports(port); }
    bool _kbhit() override { return false; }
    std::uint32_t time() override { return 0; }
    void write(std::string_view text) override { said.append(text); }
    void diagnostic(std::string_view text) override { said.append(text); }

    // Everything written, console text and notes in the order they came.
    std::string said;

private:
    [[noreturn]] static void no_ports(std::uint16_t port) {
        std::fprintf(stderr, "internal error: port 0x%03X reached while reading an image\n", unsigned{port});
        std::abort();
    }
};

}  // namespace romburn::medium
