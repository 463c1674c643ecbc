// The base of a platform with no I/O ports behind it (a console only, or
// text collected for a screen). A port access through it is a fault of
// ours: every IN and OUT says so on standard error, in the derived
// platform's words, and aborts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace romburn {

class NoPortsPlatform : public Platform {
public:
    std::uint8_t _inp(std::uint16_t port) final { no_ports("IN", port); }
    void _outp(std::uint16_t port, std::uint8_t) final { no_ports("OUT", port); }
    std::uint16_t _inpw(std::uint16_t port) final { no_ports("IN (16-bit)", port); }
    void _outpw(std::uint16_t port, std::uint16_t) final { no_ports("OUT (16-bit)", port); }

protected:
    // The line, ended by a line break, that tells which access reached
    // which port.
    virtual std::string port_fault(const char* access, std::uint16_t port) const = 0;

private:
    [[noreturn]] void no_ports(const char* access, std::uint16_t port) const {
        const std::string line = port_fault(access, port);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::abort();
    }
};

}  // namespace romburn
