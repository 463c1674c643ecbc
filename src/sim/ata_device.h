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

    // Where the machine keeps the time of the earliest event of its devices,
    // so that it steps them between accesses only once one has come due.
    void set_wake(std::uint64_t* wake_ns) { wake_ns_ = wake_ns; }
    // The machine's clock, read when the device schedules an event, so that
    // an access need not hand the time to a device with nothing due.
    void set_clock(const std::uint64_t* now_ns) { clock_ns_ = now_ns; }

protected:
    // The machine's time now (0 without a clock).
    std::uint64_t clock_ns() const { return clock_ns_ != nullptr ? *clock_ns_ : 0; }

    // An event of this device falls due at `due_ns`.
    void post_event(std::uint64_t due_ns) {
        if (wake_ns_ != nullptr && due_ns < *wake_ns_) *wake_ns_ = due_ns;
    }

private:
    std::uint64_t* wake_ns_ = nullptr;
    const std::uint64_t* clock_ns_ = nullptr;
};

}  // namespace romburn::sim
