// How long the simulated ATAPI drive stays in each busy or waiting state, in
// nanoseconds of the simulated clock.
#pragma once

#include <cstdint>

namespace romburn::sim {

struct AtapiTiming {
    // DEVICE RESET or SRST: BSY, then the signature with BSY clear.
    std::uint64_t reset_ns = 400'000;
    // PACKET command written: BSY, then DRQ for the packet.
    std::uint64_t packet_drq_ns = 20'000;
    // Last packet word written: BSY while the command runs.
    std::uint64_t command_ns = 50'000;
    // BSY shown between data-in blocks (only by a drive that does so);
    // longer than a clock read, so a host that reads the clock between
    // polls still finds BSY after the block.
    std::uint64_t data_in_gap_ns = 5'000'000;
    // Last data-in word read: BSY, then the status phase.
    std::uint64_t status_ns = 10'000;
    // Data-out block's last word written: BSY, then DRQ for the next block.
    std::uint64_t data_out_block_ns = 100'000;
    // Last data-out block: BSY while the drive checks and programs its flash.
    std::uint64_t flash_check_ns = 2'000'000;
    // Success status posted: the drive restarts by itself this much later,
    // long enough for the host to read the status after its busy waits
    // (a few clock reads at most).
    std::uint64_t restart_delay_ns = 10'000'000;
    // Restart: BSY, byte count cleared, then the signature with BSY clear.
    std::uint64_t restart_ns = 2'500'000'000;
};

}  // namespace romburn::sim
