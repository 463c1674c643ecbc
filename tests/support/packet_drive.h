// A small model of an ATAPI drive on the secondary channel, driven through a
// ScriptedPlatform's read hook: it looks at the writes the program made since
// its last read and answers the next read from its registers. It answers the
// soft reset with the signature, INQUIRY with 36 bytes carrying a revision,
// REQUEST SENSE with chosen sense bytes, and the flash-write packet (0xC7) by
// asking for a chosen number of 4096-byte blocks and then posting a chosen
// final Status. Tests use it for whole runs of the updater.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/scripted_platform.h"

namespace romburn::test {

struct DriveScript {
    std::string revision_before = "1.00";
    std::string revision_after = "2.00";  // INQUIRY revision after a good write
    std::uint32_t blocks_asked = 16;      // data requests after the flash-write packet
    std::uint8_t error_after_packet = 0x00;  // Error register after the flash-write packet
    std::uint8_t final_status = 0x40;        // Status after the last block
    std::vector<std::uint8_t> sense = {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00,
                                       0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00};
};

class PacketDrive {
public:
    static constexpr std::uint16_t kData = 0x170;
    static constexpr std::uint16_t kError = 0x171;
    static constexpr std::uint16_t kReason = 0x172;
    static constexpr std::uint16_t kCountLow = 0x174;
    static constexpr std::uint16_t kCountHigh = 0x175;
    static constexpr std::uint16_t kDriveHead = 0x176;
    static constexpr std::uint16_t kStatus = 0x177;
    static constexpr std::uint16_t kControl = 0x376;

    // Installs the read hook and a seconds clock that advances on every reading.
    PacketDrive(ScriptedPlatform& platform, DriveScript script);

    // Every packet received, as its six words.
    std::vector<std::array<std::uint16_t, 6>> packets;
    // Data-out bytes in the order received (low half of each word first).
    std::vector<std::uint8_t> received;
    std::uint32_t blocks_received = 0;

private:
    enum class Phase { Idle, Packet, DataIn, DataOut };
    void catch_up();
    void on_write(const PortAccess& access);
    void on_packet();
    void start_data_in(const std::vector<std::uint8_t>& bytes);
    bool answer(std::uint16_t port, std::uint16_t& value);

    ScriptedPlatform& platform_;
    DriveScript script_;
    std::size_t seen_ = 0;
    Phase phase_ = Phase::Idle;
    std::uint8_t status_ = 0x50;
    std::uint8_t reason_ = 0x03;
    std::uint8_t error_ = 0x00;
    std::uint8_t count_low_ = 0;
    std::uint8_t count_high_ = 0;
    std::array<std::uint16_t, 6> words_{};
    std::size_t words_in_ = 0;
    std::vector<std::uint8_t> reply_;
    std::size_t reply_at_ = 0;
    std::uint32_t block_words_ = 0;
    bool rewritten_ = false;
};

}  // namespace romburn::test
