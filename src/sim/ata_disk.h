// A plain ATA hard disk on the channel, as much of one as a packet-device
// probe meets: it keeps what the host writes to its task file, answers
// IDENTIFY DEVICE with 256 words on DRQ, aborts DEVICE RESET and PACKET
// (and every other command), and answers SRST with the ATA disk signature.
#pragma once

#include <cstdint>

#include "sim/ata_device.h"
#include "sim/register_codes.h"

namespace romburn::sim {

class AtaDisk final : public AtaDevice {
public:
    std::uint8_t read_register(std::uint16_t offset) override;
    void write_register(std::uint16_t offset, std::uint8_t value) override;
    void command(std::uint8_t code) override;
    std::uint16_t read_data() override;
    void write_data(std::uint16_t) override {}
    void write_control(std::uint8_t value) override;
    void advance_to(std::uint64_t) override {}

    std::uint32_t commands_aborted() const { return commands_aborted_; }

private:
    void post_signature();

    std::uint8_t status_ = ata::kStatusReadySeek;  // spun up and ready
    std::uint8_t error_ = kErrorDiagnosticPassed;
    std::uint8_t features_ = 0;
    std::uint8_t sector_count_ = kSignatureSectorCount;
    std::uint8_t sector_number_ = kSignatureSectorNumber;
    std::uint8_t cylinder_low_ = 0;
    std::uint8_t cylinder_high_ = 0;
    std::uint8_t drive_head_ = 0;
    std::uint8_t control_ = 0;
    std::uint32_t commands_aborted_ = 0;
    std::uint16_t identify_words_left_ = 0;  // words of IDENTIFY DEVICE data still to be read
};

}  // namespace romburn::sim
