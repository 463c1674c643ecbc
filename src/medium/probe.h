// What answers at each IDE position, found with romburn's own device code:
// the channel rules of romburn (no kernel driver may hold the channel), then
// for each position romburn's reset and ATAPI signature check, and for an
// ATAPI device one INQUIRY by romburn's packet code for its vendor, product
// and revision. The two masters are reset together and one one-second
// delay covers both resets, then the two slaves: two delays for the four
// positions. The probe prints none of romburn's transcript.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "medium/medium_system.h"
#include "medium/positions.h"

namespace romburn::medium {

enum class Found {
    Nothing,    // no signature and no ATA device status: an empty position
    Disk,       // no ATAPI signature, but a device that shows DRDY: an ATA disk
    Atapi,      // the ATAPI signature after the reset
    NotProbed,  // the channel is held by a driver or its ports were refused
    Stopped,    // a key ended the probe's wait
};

struct PositionReport {
    Found found = Found::Nothing;
    // INQUIRY's vendor, product and revision, trailing blanks removed; an
    // ATAPI device that did not answer INQUIRY has none.
    std::string vendor;
    std::string product;
    std::string revision;
    std::array<std::uint8_t, 4> revision_bytes{};
    bool inquiry_answered = false;
    // Its disc is the medium the PC started from (a CD boot).
    bool boot_disc = false;
    // Why the position was not probed, or what the probe's wait said.
    std::string reason;
};

using ProbeReport = std::array<PositionReport, kPositions.size()>;

// The probe in two halves, so that work that touches no IDE channel (the
// floppy read) can take place while the masters settle after their reset:
// start() checks the channels and resets both masters; finish() waits out
// what is left of their one-second delay, reads them, then resets, waits
// for and reads both slaves. Each is called once, in that order.
class PositionsProbe {
public:
    explicit PositionsProbe(MediumSystem& system);
    ~PositionsProbe();
    PositionsProbe(const PositionsProbe&) = delete;
    PositionsProbe& operator=(const PositionsProbe&) = delete;

    void start();
    ProbeReport finish();

private:
    struct Round;
    void start_round(std::size_t role);
    void finish_round();

    MediumSystem& system_;
    ProbeReport reports_;
    std::array<bool, kPositions.size()> granted_{};
    std::unique_ptr<Round> round_;
};

// start() and finish() in a row.
ProbeReport probe_positions(MediumSystem& system);

// One line for the position, without its number and word: "nothing",
// "a disk (not a CD-ROM drive)", "ATAPI drive ROMBURN SIM-CDROM, version 1.00".
std::string describe(const PositionReport& report);

}  // namespace romburn::medium
