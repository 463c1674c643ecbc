/*
 * Holds the drive's selectable faults in one constant table that pairs each with a name, a
 * description and a set of behaviour settings. Lookup by value, lookup by name and the list of
 * names all scan this table, so a new row reaches them together. The drive takes its settings from
 * behaviour_of when it is constructed.
 */
#include "sim/fault.h"

#include <array>

namespace romburn::sim {
namespace {

// The drive's INQUIRY data split into blocks of this many bytes.
constexpr std::uint16_t kInquirySplitBlockBytes = 12;
// One byte short of the standard 36: an odd byte count in one block.
constexpr std::size_t kInquiryOddLength = kInquiryDataBytes - 1;

// Starts from the default behaviour and lets the caller change it, so a row states only where it
// differs from a sound drive. It runs at compile time for the table below.
constexpr FaultBehaviour with(auto&& change) {
    FaultBehaviour behaviour;
    change(behaviour);
    return behaviour;
}

// Fault::None must stay first, because the lookups fall back to the front row. Names must be
// unique, since parse_fault stops at the first match.
constexpr std::array kFaults{
    FaultRow{Fault::None, "none", "behaves as a sound drive (the default)", {}},
    FaultRow{Fault::WriteFails, "write-fails",
             "takes the image, then reports a failed write (0x41, HARDWARE ERROR, write error)",
             with([](FaultBehaviour& b) { b.write_fails = true; })},
    FaultRow{Fault::RefusePacket, "refuse-packet",
             "refuses the flash-write packet: Error bit 0, status 0x51, ILLEGAL REQUEST / invalid field in CDB",
             with([](FaultBehaviour& b) { b.refuse_flash_write = true; })},
    FaultRow{Fault::BusyAfterPacket, "busy-after-packet", "BSY never clears after the flash-write packet",
             with([](FaultBehaviour& b) { b.hang_after_flash_packet = true; })},
    FaultRow{Fault::NoPacketDrq, "no-packet-drq", "never asks for a packet after PACKET",
             with([](FaultBehaviour& b) { b.packet_drq = false; })},
    FaultRow{Fault::OverAsk, "over-ask", "asks for one block more than the image holds and keeps DRQ set",
             with([](FaultBehaviour& b) { b.ask_past_end = true; })},
    FaultRow{Fault::NoRestartSignature, "no-restart-signature",
             "programs its flash but never shows its signature again",
             with([](FaultBehaviour& b) { b.restart_signature = false; })},
    FaultRow{Fault::InquiryMultiBlock, "inquiry-multi-block", "sends its INQUIRY data in three blocks",
             with([](FaultBehaviour& b) { b.inquiry_block_bytes = kInquirySplitBlockBytes; })},
    FaultRow{Fault::InquiryOddCount, "inquiry-odd-count", "sends its INQUIRY data as one block of 35 bytes",
             with([](FaultBehaviour& b) { b.inquiry_length = kInquiryOddLength; })},
    FaultRow{Fault::InquiryBusyBetweenBlocks, "inquiry-busy-between-blocks",
             "shows BSY between the blocks of its INQUIRY data", with([](FaultBehaviour& b) {
                 // Both settings are needed: BSY can only show between blocks, and 36 bytes may
                 // fit in one. Blocks of 12 give three blocks with two gaps.
                 b.inquiry_block_bytes = kInquirySplitBlockBytes;
                 b.inquiry_busy_between_blocks = true;
             })},
    FaultRow{Fault::Status00, "status-0x00", "reports success as status 0x00",
             with([](FaultBehaviour& b) { b.success_status = ata::kStatusNoBits; })},
    FaultRow{Fault::Status50, "status-0x50", "programs its flash but reports status 0x50",
             with([](FaultBehaviour& b) { b.success_status = ata::kStatusReadySeek; })},
};

}  // namespace

std::span<const FaultRow> fault_table() { return kFaults; }

// A value without a row yields the sound drive's behaviour. The reference points into the constant
// table and stays valid for the whole run, which AtapiDrive relies on by keeping it.
const FaultBehaviour& behaviour_of(Fault fault) {
    for (const FaultRow& row : kFaults) {
        if (row.fault == fault) return row.behaviour;
    }
    return kFaults.front().behaviour;
}

// The match is exact, including case. An unknown or empty name gives nullopt rather than the
// default, so the caller can tell a misspelling from "none".
std::optional<Fault> parse_fault(std::string_view name) {
    for (const FaultRow& row : kFaults) {
        if (row.name == name) return row.fault;
    }
    return std::nullopt;
}

// The reverse of parse_fault for values in the table; others come back as "none".
std::string_view fault_name(Fault fault) {
    for (const FaultRow& row : kFaults) {
        if (row.fault == fault) return row.name;
    }
    return kFaults.front().name;
}

std::string fault_names() {
    std::string names;
    for (const FaultRow& row : kFaults) {
        // The separator goes in front of each name but the first, giving "none, write-fails,
        // refuse-packet" and so on in table order.
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

}  // namespace romburn::sim
