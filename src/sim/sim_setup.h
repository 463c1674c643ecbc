// What one simulated PC is made of: where the ATAPI drive sits, its flash
// and fault, the start of the seconds clock and the cost of each access.
#pragma once

#include <cstdint>
#include <limits>

#include "device/ata.h"
#include "sim/atapi_drive.h"

namespace romburn::sim {

enum class Position { PrimaryMaster, PrimarySlave, SecondaryMaster, SecondarySlave };

// The channel a position is on, and whether it is the slave of that channel.
constexpr const ata::Channel& channel_of(Position at) {
    return at == Position::PrimaryMaster || at == Position::PrimarySlave ? ata::kPrimary : ata::kSecondary;
}
constexpr bool is_slave(Position at) { return at == Position::PrimarySlave || at == Position::SecondarySlave; }

struct PlatformTiming {
    // One port access: an ISA bus cycle.
    std::uint64_t access_ns = 1'000;
    // One keyboard poll (a BIOS call).
    std::uint64_t kbhit_ns = 1'000;
    // One clock read: so that a one-second delay costs about a thousand reads.
    std::uint64_t time_call_ns = 1'000'000;
};

// The most calls (port accesses, key polls, clock reads) a machine answers
// before it takes the host for one that spins. A whole run stays far below:
// the updater's bounded waits give up after 10 seconds of the clock, about
// three million accesses at one a microsecond, and the busy wait that only a
// key ends is pressed within a million.
inline constexpr std::uint64_t kDefaultCallBound = 20'000'000;
// No bound: romburn-sim's busy wait ends when its drive or a person says so.
inline constexpr std::uint64_t kNoCallBound = std::numeric_limits<std::uint64_t>::max();

struct SimSetup {
    Position drive_at = Position::SecondaryMaster;
    // An ATA hard disk at primary master (absent when the drive sits there).
    bool hard_disk = true;
    // The drive's flash; an empty ROM stands for builtin_rom().
    DriveSetup drive;
    // time() returns start_seconds + (start_subsecond_ns + elapsed) / 1 s.
    std::uint32_t start_seconds = 0x5F000000;
    std::uint32_t start_subsecond_ns = 0;
    PlatformTiming timing;
    // One call past this many ends the run with CallBoundPassed, naming the
    // step the host was in.
    std::uint64_t call_bound = kDefaultCallBound;
};

}  // namespace romburn::sim
