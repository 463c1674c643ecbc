// One device on an IDE channel as the channel sees it: the command-block
// registers, the Data register, Device Control and the passing of time.
#pragma once

#include <cstdint>

namespace romburn::sim {

class AtaDevice {
public:
    virtual ~AtaDevice() = default;

    // Registers at channel offsets 1 to 7 (Error, Interrupt Reason, Sector
    // Number, Byte Count Low/High, Drive/Head, Status).
    virtual std::uint8_t read_register(std::uint16_t offset) = 0;
    // A write to offsets 1 to 6 latches in every device of the channel.
    virtual void write_register(std::uint16_t offset, std::uint8_t value) = 0;
    // A write to Command, delivered to the selected device only.
    virtual void command(std::uint8_t code) = 0;
    virtual std::uint16_t read_data() = 0;
    virtual void write_data(std::uint16_t word) = 0;
    // Device Control reaches both devices of the channel.
    virtual void write_control(std::uint8_t value) = 0;
    // Everything due at or before `now_ns` of the simulated clock takes place.
    virtual void advance_to(std::uint64_t now_ns) = 0;
};

}  // namespace romburn::sim
