// One IDE channel: its command-block ports, its Device Control port and the
// master and slave positions on its cable. Drive/Head and the task-file
// registers reach both devices, Command and Data only the selected one. An
// empty position beside a device reads Status 0x00 and, in the task-file
// registers, what was last written on the channel (the device on the cable
// holds those latches, as on QEMU's controller); a channel with no device at
// all reads 0 in every register.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/ata.h"
#include "sim/ata_device.h"

namespace romburn::sim {

class IdeChannel {
public:
    explicit IdeChannel(const ata::Channel& ports) : ports_(ports) {}

    // `device` may be null (empty position); the channel does not own it.
    void attach(bool slave, AtaDevice* device) {
        devices_[slave ? 1 : 0] = device;
        cabled_ = 0;
        for (AtaDevice* present : devices_) {
            if (present != nullptr) on_cable_[cabled_++] = present;
        }
    }

    bool is_data(std::uint16_t port) const { return port == ports_.port(ata::kOffsetData); }

    // Inline, as every status poll of a wait comes through here.
    std::uint8_t read(std::uint16_t port) {
        AtaDevice* device = selected();
        if (device == nullptr) return read_empty_position(port);
        // Device Control reads back as Alternate Status: Status without side effects.
        if (port == ports_.control) return device->read_register(ata::kOffsetStatusCommand);
        return device->read_register(static_cast<std::uint16_t>(port - ports_.base));
    }
    void write(std::uint16_t port, std::uint8_t value) {
        if (port == ports_.control) {
            write_control(value);
            return;
        }
        // Data is reached by 16-bit accesses only (write_data); 8-bit writes
        // never get here.
        const auto offset = static_cast<std::uint16_t>(port - ports_.base);
        if (offset == ata::kOffsetStatusCommand) {
            if (AtaDevice* device = selected()) device->command(value);
            return;
        }
        latched_[offset] = value;
        if (offset == ata::kOffsetDriveHead) slave_selected_ = (value & ata::kDriveHeadDeviceBit) != 0;
        for (std::size_t i = 0; i < cabled_; ++i) on_cable_[i]->write_register(offset, value);
    }
    std::uint16_t read_data() {
        AtaDevice* device = selected();
        return device == nullptr ? 0 : device->read_data();
    }
    void write_data(std::uint16_t word) {
        if (AtaDevice* device = selected()) device->write_data(word);
    }
    void advance_to(std::uint64_t now_ns);

private:
    AtaDevice* selected() const { return devices_[slave_selected_ ? 1 : 0]; }
    std::uint8_t read_empty_position(std::uint16_t port) const;
    void write_control(std::uint8_t value);

    ata::Channel ports_;
    std::array<AtaDevice*, 2> devices_{};  // by position: master, slave
    // The devices present, master first: the ones a task-file write, Device
    // Control and the passing of time reach.
    std::array<AtaDevice*, 2> on_cable_{};
    std::size_t cabled_ = 0;
    bool slave_selected_ = false;
    // Last values written to offsets 1 to 6, as the cable's device holds them.
    std::array<std::uint8_t, ata::kCommandBlockPorts> latched_{};
};

}  // namespace romburn::sim
