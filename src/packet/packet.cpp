// ATAPI packet issue and the data-in transfer of a packet command's reply.
#include <algorithm>

#include "device/ata.h"
#include "driver/romburn.h"

namespace romburn {

void Romburn::issue_packet(const std::array<std::uint16_t, 6>& words) {
    platform_._outp(future_reg, ata::kFeaturesPio);
    platform_._outp(byteCtL_reg, ata::kByteCountLimitLow);
    platform_._outp(byteCtH_reg, ata::kByteCountLimitHigh);
    platform_._outp(command_reg, ata::kCmdPacket);
    DRQ_asrt_chk();
    // Word k carries packet byte 2k in its low half, byte 2k+1 in its high half.
    for (const std::uint16_t word : words) platform_._outpw(data_reg, word);
}

void Romburn::data_phase() {
    WaitLimit limit;
    bool first_pass = true;
    bool idle = false;
    result = 0;
    while (result == 0) {
        // A pass that follows one in which the drive showed nothing (Status
        // or Interrupt Reason 0x00) is idle: a waiting key ends it. Every pass
        // after the first watches the clock, so a drive that never leaves the
        // phase, or sends block after block, cannot hold the program.
        if (idle) poll_key();
        if (!first_pass) {
            check_limit(limit, "The drive did not end its data transfer within 10 seconds; the run was stopped.\n");
        }
        first_pass = false;
        idle = true;
        result = platform_._inp(status_reg);
        if ((result & ata::kStatusDrq) == 0) continue;
        result = platform_._inp(intReason_reg);
        if ((result & ata::kReasonIo) == 0) continue;
        result = platform_._inp(intReason_reg);
        if ((result & ata::kReasonCod) != 0) continue;
        data_recive();
        result = 0;
        idle = false;
    }
}

void Romburn::data_recive() {
    b_count = platform_._inp(byteCtL_reg);
    bi_count = static_cast<std::uint16_t>(platform_._inp(byteCtH_reg) << 8);
    b_count = static_cast<std::uint16_t>(bi_count | b_count);
    // An odd byte count is taken as rounded up to whole words; the store
    // cursor wraps inside data1 and never leaves it.
    while (b_count != 0) {
        pointer.store(platform_._inpw(data_reg));
        pointer.advance();
        ++len;
        b_count = static_cast<std::uint16_t>(b_count >= 2 ? b_count - 2 : 0);
    }
}

std::optional<std::vector<std::uint8_t>> Romburn::packet_data_in(const std::array<std::uint16_t, 6>& words) {
    try {
        pointer.point_at(data1);
        len = 0;
        issue_packet(words);
        busy_st_chk();
        const std::uint8_t status = platform_._inp(status_reg);
        if ((status & ata::kStatusErr) != 0 || (status & ata::kStatusDrq) == 0) return std::nullopt;
        data_phase();
        busy_st_chk();
    } catch (const RunEnd&) {
        return std::nullopt;
    }
    // The store cursor wraps inside data1: at most its 64 KB are the reply.
    const std::size_t bytes = std::min(std::size_t{2} * len, data1.size());
    return std::vector<std::uint8_t>(data1.begin(), data1.begin() + static_cast<std::ptrdiff_t>(bytes));
}

}  // namespace romburn
