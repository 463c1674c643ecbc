// Faults the simulated ATAPI drive can be told to show, by name.
#pragma once

#include <optional>
#include <string_view>

namespace romburn::sim {

enum class Fault {
    None,
    WriteFails,                // after all data: Status 0x41, HARDWARE ERROR / write error
    RefusePacket,              // the flash-write packet is refused: Error bit 0, Status 0x51
    BusyAfterPacket,           // BSY never clears after the flash-write packet
    NoPacketDrq,               // DRQ never comes for a packet after PACKET
    OverAsk,                   // asks for one block more than the flash holds, then waits with DRQ
    NoRestartSignature,        // the drive restarted after a write never shows its signature
    InquiryMultiBlock,         // INQUIRY data in blocks of 12 bytes
    InquiryOddCount,           // INQUIRY data in one block of 35 bytes
    InquiryBusyBetweenBlocks,  // blocks of 12 bytes with BSY between them
    StatusIdle,                // a good flash write completes with Status 0x00
    StatusSeekComplete,        // a good flash write completes with Status 0x50
};

// "none", "write-fails", "refuse-packet", ... ; nullopt for an unknown name.
std::optional<Fault> parse_fault(std::string_view name);
std::string_view fault_name(Fault fault);
// Every fault name, comma separated, for messages.
std::string_view fault_names();

}  // namespace romburn::sim
