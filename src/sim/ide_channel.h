// One IDE channel: its command-block ports, its Device Control port and the
// master and slave positions on its cable. Drive/Head and the task-file
// registers reach both devices, Command and Data only the selected one. An
// empty position beside a device reads Status 0x00 and, in the task-file
// registers, what was last written on the channel (the device on the cable
// holds those latches, as on QEMU's controller); a channel with no device at
// all reads 0 in every register.
#pragma once

#include <array>
#include <cstdint>

#include "device/ata.h"
#include "sim/ata_device.h"

namespace romburn::sim {

class IdeChannel {
public:
    explicit IdeChannel(const ata::Channel& ports) : ports_(ports) {}

    // `device` may be null (empty position); the channel does not own it.
    void attach(bool slave, AtaDevice* device) { devices_[slave ? 1 : 0] = device; }

    bool owns(std::uint16_t port) const { return ports_.owns(port); }
    bool is_data(std::uint16_t port) const { return port == ports_.port(ata::kOffsetData); }

    std::uint8_t read(std::uint16_t port);
    void write(std::uint16_t port, std::uint8_t value);
    std::uint16_t read_data();
    void write_data(std::uint16_t word);
    void advance_to(std::uint64_t now_ns);

private:
    AtaDevice* selected() const { return devices_[slave_selected_ ? 1 : 0]; }

    ata::Channel ports_;
    std::array<AtaDevice*, 2> devices_{};
    bool slave_selected_ = false;
    // Last values written to offsets 1 to 6, as the cable's device holds them.
    std::array<std::uint8_t, ata::kCommandBlockPorts> latched_{};
};

}  // namespace romburn::sim
