// The port access of romburn-noports, the build the test suite runs on the
// build machine: no IN, OUT or ioperm at all. Reaching one is a fault of the
// refusals before it, so the process says which access it was, in one line
// on standard error, and aborts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "hw/port_io.h"

namespace romburn::hw {
namespace {

[[noreturn]] void refuse(const char* what, std::uint16_t port) {
    char line[96];
    const int length =
        std::snprintf(line, sizeof line, "romburn-noports: %s port 0x%03X in a build without port access\n", what,
                      static_cast<unsigned>(port));
    if (length > 0) {
        const auto size =
            static_cast<std::size_t>(length) < sizeof line ? static_cast<std::size_t>(length) : sizeof line - 1;
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size);
    }
    std::abort();
}

}  // namespace

std::uint8_t port_in8(std::uint16_t port) { refuse("IN from", port); }

void port_out8(std::uint16_t port, std::uint8_t) { refuse("OUT to", port); }

std::uint16_t port_in16(std::uint16_t port) { refuse("IN from", port); }

void port_out16(std::uint16_t port, std::uint16_t) { refuse("OUT to", port); }

int set_port_access(std::uint16_t first, std::uint16_t, bool) { refuse("ioperm for", first); }

}  // namespace romburn::hw
