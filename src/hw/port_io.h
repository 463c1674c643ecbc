// The x86 port instructions, one access each, and the kernel's grant of a
// port range (ioperm). Two builds define them: port_io_x86.cpp with the real
// IN/OUT instructions for romburn, and port_io_abort.cpp for romburn-noports,
// the test build, where any of them writes one line to standard error and
// aborts, so that the suite never reaches the ports of the machine it runs on.
#pragma once

#include <cstdint>

namespace romburn::hw {

std::uint8_t port_in8(std::uint16_t port);
void port_out8(std::uint16_t port, std::uint8_t value);
std::uint16_t port_in16(std::uint16_t port);
void port_out16(std::uint16_t port, std::uint16_t value);

// Grants (`on`) or gives back the `count` ports from `first`; 0 when the
// kernel agreed, otherwise its errno.
int set_port_access(std::uint16_t first, std::uint16_t count, bool on);

}  // namespace romburn::hw
