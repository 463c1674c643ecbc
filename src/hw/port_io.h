// The x86 port instructions, one access each. The "memory" clobber keeps the
// compiler from moving other memory accesses across a port access, and the
// asm volatile keeps every access in program order and never merged or
// dropped: the drive's registers change between two reads of the same port.
#pragma once

#include <cstdint>

namespace romburn::hw {

inline std::uint8_t port_in8(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

inline void port_out8(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

inline std::uint16_t port_in16(std::uint16_t port) {
    std::uint16_t value;
    asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

inline void port_out16(std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

}  // namespace romburn::hw
