#include "sim/ide_channel.h"

#include "device/ata.h"

namespace romburn::sim {

std::uint8_t IdeChannel::read_empty_position(std::uint16_t port) const {
    const bool cable_has_device = devices_[0] != nullptr || devices_[1] != nullptr;
    const auto offset = static_cast<std::uint16_t>(port - ports_.base);
    if (!cable_has_device || port == ports_.control || offset == ata::kOffsetStatusCommand ||
        offset == ata::kOffsetFeaturesError) {
        return 0;
    }
    return latched_[offset];
}

void IdeChannel::write_control(std::uint8_t value) {
    for (AtaDevice* device : devices_) {
        if (device != nullptr) device->write_control(value);
    }
}

void IdeChannel::advance_to(std::uint64_t now_ns) {
    for (AtaDevice* device : devices_) {
        if (device != nullptr) device->advance_to(now_ns);
    }
}

}  // namespace romburn::sim
