// Faults the simulated ATAPI drive can be told to show, by name. A fault is
// one row of one table: its name, a one-line description, and the knobs of
// behaviour that the drive's transport and its command set read. A drive
// with no fault reads the defaults of every knob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/ata.h"
#include "sim/inquiry_data.h"

namespace romburn::sim {

enum class Fault {
    None,
    WriteFails,
    RefusePacket,
    BusyAfterPacket,
    NoPacketDrq,
    OverAsk,
    NoRestartSignature,
    InquiryMultiBlock,
    InquiryOddCount,
    InquiryBusyBetweenBlocks,
    Status00,
    Status50,
};

struct FaultBehaviour {
    // ---- read by the transport (registers and DRQ phases)
    // DRQ for the packet after PACKET; without it the drive sits at 0x50.
    bool packet_drq = true;
    // The signature after the restart that follows a flash write.
    bool restart_signature = true;
    // Largest block of INQUIRY data offered at once; 0: the host's limit only.
    std::uint16_t inquiry_block_bytes = 0;
    // BSY between the blocks of INQUIRY data instead of the next block at once.
    bool inquiry_busy_between_blocks = false;
    // After the whole image, ask for one block more and wait with DRQ.
    bool ask_past_end = false;

    // ---- read by the command set (what the packets mean)
    // Bytes of INQUIRY data the drive has (before the allocation length).
    std::size_t inquiry_length = kInquiryDataBytes;
    // The flash-write packet is refused before any data moves.
    bool refuse_flash_write = false;
    // BSY for ever after the flash-write packet.
    bool hang_after_flash_packet = false;
    // The image arrives whole and checks out, but programming fails.
    bool write_fails = false;
    // Status posted after a good flash write.
    std::uint8_t success_status = ata::kStatusReady;

    bool operator==(const FaultBehaviour&) const = default;
};

struct FaultRow {
    Fault fault;
    std::string_view name;
    std::string_view description;
    FaultBehaviour behaviour;
};

// Every fault, "none" first, in the order the README lists them.
std::span<const FaultRow> fault_table();

const FaultBehaviour& behaviour_of(Fault fault);
// "none", "write-fails", "refuse-packet", ... ; nullopt for an unknown name.
std::optional<Fault> parse_fault(std::string_view name);
std::string_view fault_name(Fault fault);
// Every fault name, comma separated, for messages.
std::string fault_names();

}  // namespace romburn::sim
