#include "sim/fault.h"

#include <array>
#include <utility>

namespace romburn::sim {
namespace {

constexpr std::array<std::pair<Fault, std::string_view>, 12> kNames{{
    {Fault::None, "none"},
    {Fault::WriteFails, "write-fails"},
    {Fault::RefusePacket, "refuse-packet"},
    {Fault::BusyAfterPacket, "busy-after-packet"},
    {Fault::NoPacketDrq, "no-packet-drq"},
    {Fault::OverAsk, "over-ask"},
    {Fault::NoRestartSignature, "no-restart-signature"},
    {Fault::InquiryMultiBlock, "inquiry-multi-block"},
    {Fault::InquiryOddCount, "inquiry-odd-count"},
    {Fault::InquiryBusyBetweenBlocks, "inquiry-busy-between-blocks"},
    {Fault::StatusIdle, "status-0x00"},
    {Fault::StatusSeekComplete, "status-0x50"},
}};

}  // namespace

std::optional<Fault> parse_fault(std::string_view name) {
    for (const auto& [fault, text] : kNames) {
        if (text == name) return fault;
    }
    return std::nullopt;
}

std::string_view fault_name(Fault fault) {
    for (const auto& [candidate, text] : kNames) {
        if (candidate == fault) return text;
    }
    return "none";
}

std::string_view fault_names() {
    return "none, write-fails, refuse-packet, busy-after-packet, no-packet-drq, over-ask, "
           "no-restart-signature, inquiry-multi-block, inquiry-odd-count, "
           "inquiry-busy-between-blocks, status-0x00, status-0x50";
}

}  // namespace romburn::sim
