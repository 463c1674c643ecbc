#include "sim/ide_channel.h"

#include "device/ata.h"

namespace romburn::sim {

std::uint8_t IdeChannel::read(std::uint16_t port) {
    AtaDevice* device = selected();
    if (device == nullptr) {
        const bool cable_has_device = devices_[0] != nullptr || devices_[1] != nullptr;
        const auto offset = static_cast<std::uint16_t>(port - base_);
        if (!cable_has_device || port == control_ || offset == ata::kOffsetStatusCommand ||
            offset == ata::kOffsetFeaturesError) {
            return 0;
        }
        return latched_[offset];
    }
    // Device Control reads back as Alternate Status: Status without side effects.
    if (port == control_) return device->read_register(ata::kOffsetStatusCommand);
    return device->read_register(static_cast<std::uint16_t>(port - base_));
}

void IdeChannel::write(std::uint16_t port, std::uint8_t value) {
    if (port == control_) {
        for (AtaDevice* device : devices_) {
            if (device != nullptr) device->write_control(value);
        }
        return;
    }
    const auto offset = static_cast<std::uint16_t>(port - base_);
    if (offset == ata::kOffsetStatusCommand) {
        if (AtaDevice* device = selected()) device->command(value);
        return;
    }
    if (offset == ata::kOffsetData) {
        if (AtaDevice* device = selected()) device->write_data(value);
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
