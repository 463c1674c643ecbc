// The real port instructions. The "memory" clobber keeps the compiler from
// moving other memory accesses across a port access, and the asm volatile
// keeps every access in program order and never merged or dropped: the
// drive's registers change between two reads of the same port.
#include <sys/io.h>

#include <cerrno>

#include "hw/port_io.h"

namespace romburn::hw {

std::uint8_t port_in8(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void port_out8(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

std::uint16_t port_in16(std::uint16_t port) {
    std::uint16_t value;
    asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void port_out16(std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

int set_port_access(std::uint16_t first, std::uint16_t count, bool on) {
    return ::ioperm(first, count, on ? 1 : 0) == 0 ? 0 : errno;
}

}  // namespace romburn::hw
