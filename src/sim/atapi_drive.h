// The command set and flash ROM of the simulated ATAPI CD-ROM drive: INQUIRY,
// REQUEST SENSE and the vendor flash-write command 0xC7,
// the sense it keeps between commands, the flash it checks and programs,
// and its restart with the new firmware. The registers and DRQ phases are
// its AtapiTransport's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "image/layout.h"
#include "sim/atapi_timing.h"
#include "sim/atapi_transport.h"
#include "sim/fault.h"
#include "sim/packet_command_set.h"
#include "sim/sense_codes.h"

namespace romburn::sim {

struct Sense {
    std::uint8_t key = kSenseNone;
    std::uint8_t asc = kAscNone;
    std::uint8_t ascq = 0;
    bool operator==(const Sense&) const = default;
};

struct DriveSetup {
    // 65,536 or 131,072 bytes; anything else is refused by the constructor.
    std::vector<std::uint8_t> rom;
    // Where the drive finds its identification fields in its flash.
    image::Layout layout = image::Layout::Standard;
    Fault fault = Fault::None;
    AtapiTiming timing;
    // The disc in the drive, whole 2048-byte blocks; empty: no disc.
    std::vector<std::uint8_t> disc;
};

class AtapiDrive final : private PacketCommandSet {
public:
    // Throws std::invalid_argument for a flash of another size.
    explicit AtapiDrive(DriveSetup setup);
    AtapiDrive(const AtapiDrive&) = delete;
    AtapiDrive& operator=(const AtapiDrive&) = delete;

    // The drive as a device on the channel.
    AtapiTransport& transport() { return transport_; }
    const AtapiTransport& transport() const { return transport_; }

    const std::vector<std::uint8_t>& flash() const { return flash_; }
    // Set only once the flash holds the whole new image; safe to read from a
    // signal handler, which then finds flash() complete.
    bool flash_programmed() const { return flash_programmed_.load(); }
    const Sense& sense() const { return sense_; }
    // The running firmware's revision, as INQUIRY reports it.
    const std::array<std::uint8_t, 4>& revision() const { return revision_; }

    std::uint32_t packets_received() const { return packets_received_; }
    std::uint32_t flash_write_packets() const { return flash_write_packets_; }
    const Packet& last_packet() const { return last_packet_; }
    // Image bytes taken by the last flash write's data-out phase.
    std::uint32_t image_bytes_received() const { return image_bytes_received_; }
    std::uint16_t image_sum_received() const { return image_sum_received_; }

private:
    PacketReply packet(const Packet& cdb) override;
    Completion data_out_complete(std::span<const std::uint8_t> data) override;
    void reset() override;
    void firmware_started() override;

    PacketReply inquiry(const Packet& cdb);
    PacketReply request_sense(const Packet& cdb);
    PacketReply flash_write(const Packet& cdb);
    PacketReply read10(const Packet& cdb);
    PacketReply check_condition(const Sense& sense, std::uint8_t status, std::uint8_t extra_error_bits = 0);
    PacketReply good();
    Completion completion_for(const Sense& sense, std::uint8_t status);

    std::vector<std::uint8_t> flash_;
    std::vector<std::uint8_t> disc_;
    image::Layout layout_;
    const FaultBehaviour& behaviour_;
    AtapiTransport transport_;

    std::array<std::uint8_t, 2> drive_code_{};
    std::array<std::uint8_t, 4> revision_{};
    Sense sense_;
    std::atomic<bool> flash_programmed_{false};
    std::uint16_t announced_sum_ = 0;

    std::uint32_t packets_received_ = 0;
    std::uint32_t flash_write_packets_ = 0;
    Packet last_packet_{};
    std::uint32_t image_bytes_received_ = 0;
    std::uint16_t image_sum_received_ = 0;
};

// The drive's flash when nothing else is given: 64 KB, drive code "QX",
// ROM size word 0x4000, version "1.00", standard layout.
std::vector<std::uint8_t> builtin_rom();

}  // namespace romburn::sim
