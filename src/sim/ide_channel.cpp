#include "sim/ide_channel.h"

#include "device/ata.h"

namespace romburn::sim {

std::uint8_t IdeChannel::read(std::uint16_t port) {
    AtaDevice* device = selected();
    if (device == nullptr) {
        const bool cable_has_device = devices_[0] != nullptr || devices_[1] != nullptr;
        const auto offset = static_cast<std::uint16_t>(port - ports_.base);
        if (!cable_has_device || port == ports_.control || offset == ata::kOffsetStatusCommand ||
            offset == ata::kOffsetFeaturesError) {
            return 0;
        }
        return latched_[offset];
    }
    // Device Control reads back as Alternate Status: Status without side effects.
    if (port == ports_.control) return device->read_register(ata::kOffsetStatusCommand);
    return device->read_register(static_cast<std::uint16_t>(port - ports_.base));
}

void IdeChannel::write(std::uint16_t port, std::uint8_t value) {
    if (port == ports_.control) {
        for (AtaDevice* device : devices_) {
            if (device != nullptr) device->write_control(value);
        }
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
    for (AtaDevice* device : devices_) {
        if (device != nullptr) device->write_register(offset, value);
    }
}

std::uint16_t IdeChannel::read_data() {
    AtaDevice* device = selected();
    return device == nullptr ? 0 : device->read_data();
}

void IdeChannel::write_data(std::uint16_t word) {
    if (AtaDevice* device = selected()) device->write_data(word);
}

void IdeChannel::advance_to(std::uint64_t now_ns) {
    for (AtaDevice* device : devices_) {
        if (device != nullptr) device->advance_to(now_ns);
    }
}

}  // namespace romburn::sim
