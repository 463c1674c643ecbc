/*
 * Connects the updater's platform calls to the port instructions, the terminal, the clocks and the
 * two output streams. Ports have to be granted before the first register access. Console text, key
 * polls and steps also pass through the notes object, which calls back here for its clock and its
 * output.
 */
#include "hw/linux_platform.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

#include "hw/port_io.h"

namespace romburn::hw {

// The streams are declared before notes_, so they exist when it receives this object as its sink,
// and they outlive it.
LinuxPlatform::LinuxPlatform()
    : out_(STDOUT_FILENO, "standard output"), err_(STDERR_FILENO, "standard error"), notes_("romburn", *this) {
    notes_.set_progress(::isatty(STDERR_FILENO) == 1);
}

LinuxPlatform::~LinuxPlatform() {
    stop_keyboard();
    notes_.finish();
}

std::optional<std::string> LinuxPlatform::grant_ports(const ata::Channel& channel) {
    if (const int error = set_port_access(channel.base, ata::kCommandBlockPorts, true); error != 0) {
        return std::string(std::strerror(error));
    }
    // The control port lies outside the command block and needs its own grant. If that fails, the
    // first grant is given back, so a refusal does not leave the channel half open; the saved
    // error keeps the reason from being overwritten.
    if (const int error = set_port_access(channel.control, 1, true); error != 0) {
        set_port_access(channel.base, ata::kCommandBlockPorts, false);
        return std::string(std::strerror(error));
    }
    return std::nullopt;
}

void LinuxPlatform::start_keyboard() {
    if (!keyboard_) keyboard_.emplace(STDIN_FILENO);
}

void LinuxPlatform::stop_keyboard() {
    // The key has to be discarded before the reset, which destroys the keyboard object. A second
    // call finds it empty and does nothing.
    if (keyboard_ && key_ended_run_) keyboard_->discard_key();
    keyboard_.reset();
}

std::uint8_t LinuxPlatform::_inp(std::uint16_t port) { return port_in8(port); }

void LinuxPlatform::_outp(std::uint16_t port, std::uint8_t value) { port_out8(port, value); }

std::uint16_t LinuxPlatform::_inpw(std::uint16_t port) { return port_in16(port); }

void LinuxPlatform::_outpw(std::uint16_t port, std::uint16_t value) { port_out16(port, value); }

bool LinuxPlatform::_kbhit() {
    const bool hit = keyboard_ && keyboard_->key_waiting();
    // A key waiting ends the run; the poll runs on every pass of a wait, so
    // it is where a wait that lasts is seen.
    key_ended_run_ = key_ended_run_ || hit;
    notes_.key_poll(hit);
    return hit;
}

// Keeps the low 32 bits of the seconds count; an unsigned 32-bit difference between two readings
// stays right across a wrap.
std::uint32_t LinuxPlatform::time() { return static_cast<std::uint32_t>(std::time(nullptr)); }

void LinuxPlatform::write(std::string_view text) {
    notes_.console(text);
    out_.write(text);
}

void LinuxPlatform::diagnostic(std::string_view text) { notes_.note(text); }

void LinuxPlatform::step(const RunStep& step) { notes_.step(step); }

void LinuxPlatform::end_run() { notes_.end_run(&out_); }

std::uint64_t LinuxPlatform::notes_clock_ns() { return monotonic_ns(); }

std::uint64_t monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so the product is computed in 64 bits: 3 s and 5 ns give
    // 3,000,000,005.
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace romburn::hw
