/*
 * Answers register reads at an empty position, and passes Device Control writes and time to each
 * cabled device, whichever is selected.
 */
#include "sim/ide_channel.h"

#include "device/ata.h"

namespace romburn::sim {

std::uint8_t IdeChannel::read_empty_position(std::uint16_t port) const {
    const auto offset = static_cast<std::uint16_t>(port - ports_.base);
    // The control port must return before the lookup: with base 0x170 and control 0x376, offset is
    // 0x206, far past the end of latched_.
    if (cabled_ == 0 || port == ports_.control || offset == ata::kOffsetStatusCommand ||
        offset == ata::kOffsetFeaturesError) {
        return 0;
    }
    return latched_[offset];
}

void IdeChannel::write_control(std::uint8_t value) {
    for (std::size_t i = 0; i < cabled_; ++i) on_cable_[i]->write_control(value);
}

void IdeChannel::advance_to(std::uint64_t now_ns) {
    for (std::size_t i = 0; i < cabled_; ++i) on_cable_[i]->advance_to(now_ns);
}

}  // namespace romburn::sim
