// What the ATAPI transport asks of the command set behind it: how to answer
// a packet, what to make of the data the host sent, and what to do on a
// reset. The transport owns the registers and the DRQ phases; the command
// set owns the meaning of the packets.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/register_codes.h"

namespace romburn::sim {

using Packet = std::array<std::uint8_t, kPacketBytes>;

// The status phase that ends a command: Status and Error as posted.
struct Completion {
    std::uint8_t status = ata::kStatusReadySeek;
    std::uint8_t error = 0;
    // After this status the drive restarts by itself (new firmware).
    bool restart = false;
};

struct PacketReply {
    enum class Phase {
        Status,   // no data phase: the completion at once
        DataIn,   // `data` to the host, then the completion
        DataOut,  // `data_out_bytes` from the host, then data_out_complete()
        Hang,     // BSY for ever
    };
    Phase phase = Phase::Status;
    Completion completion;
    std::vector<std::uint8_t> data;
    // How the data-in phase offers `data`: blocks of at most this many bytes
    // (0: as the host's byte count limit allows), BSY between the blocks.
    std::uint16_t data_in_block_bytes = 0;
    bool busy_between_blocks = false;
    std::uint32_t data_out_bytes = 0;
    std::uint16_t data_out_block_bytes = 0;
};

class PacketCommandSet {
public:
    virtual ~PacketCommandSet() = default;
    virtual PacketReply packet(const Packet& cdb) = 0;
    virtual Completion data_out_complete(std::span<const std::uint8_t> data) = 0;
    // A reset has begun: pending sense is dropped.
    virtual void reset() = 0;
    // The firmware (re)starts: a reset or the restart after a flash write
    // has finished, and the drive reads its identification from its flash.
    virtual void firmware_started() = 0;
};

}  // namespace romburn::sim
