#include "hw/linux_platform.h"

#include <sys/io.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "hw/port_io.h"

namespace romburn::hw {
namespace {

// Writes all of `text` to a descriptor at once, unbuffered, so console text
// and diagnostics appear in the order the run produced them.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

LinuxPlatform::~LinuxPlatform() { stop_keyboard(); }

std::optional<std::string> LinuxPlatform::grant_ports(const ata::Channel& channel) {
    if (::ioperm(channel.base, ata::kCommandBlockPorts, 1) != 0) return std::string(std::strerror(errno));
    if (::ioperm(channel.control, 1, 1) != 0) {
        const std::string reason = std::strerror(errno);
        ::ioperm(channel.base, ata::kCommandBlockPorts, 0);
        return reason;
    }
    return std::nullopt;
}

void LinuxPlatform::start_keyboard() {
    if (!keyboard_) keyboard_.emplace(STDIN_FILENO);
}

void LinuxPlatform::stop_keyboard() { keyboard_.reset(); }

std::uint8_t LinuxPlatform::_inp(std::uint16_t port) { return port_in8(port); }

void LinuxPlatform::_outp(std::uint16_t port, std::uint8_t value) { port_out8(port, value); }

std::uint16_t LinuxPlatform::_inpw(std::uint16_t port) { return port_in16(port); }

void LinuxPlatform::_outpw(std::uint16_t port, std::uint16_t value) { port_out16(port, value); }

bool LinuxPlatform::_kbhit() { return keyboard_ && keyboard_->key_waiting(); }

std::uint32_t LinuxPlatform::time() { return static_cast<std::uint32_t>(std::time(nullptr)); }

void LinuxPlatform::write(std::string_view text) { write_all(STDOUT_FILENO, text); }

void LinuxPlatform::diagnostic(std::string_view text) { write_all(STDERR_FILENO, text); }

}  // namespace romburn::hw
