// Whole runs of the updater on the simulated PC: a drive set up with its
// flash, layout, fault and position, and readers of the simulated trace in
// the same record as the scripted platform's: the port accesses, the packets the host
// sent, the image it sent after the flash-write packet and its Device
// Control writes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "device/ata.h"
#include "image/layout.h"
#include "sim/sim_platform.h"
#include "support/scripted_platform.h"

namespace romburn::test {

// The simulated drive restarts this long after a good write: inside the
// updater's two one-second delays, so the signature is back when it looks.
inline constexpr std::uint64_t kQuickRestartNs = 1'100'000'000;

// Identification fields for an image of `bytes` bytes: drive code "QX", the
// ROM size word that matches, and `version` (four characters).
image::ImageFields fields_for(std::size_t bytes, const std::string& version);

// A drive at `at` whose flash holds `rom` in `layout`, showing `fault`.
sim::SimSetup drive_setup(std::vector<std::uint8_t> rom, image::Layout layout, sim::Fault fault = sim::Fault::None,
                          sim::Position at = sim::Position::SecondaryMaster);

// The port accesses of the simulated trace, in order.
std::vector<trace::Event> ports_of(const sim::SimPlatform& platform);

// Every packet the host sent on `channel`: the six Data words after each
// PACKET command, as twelve bytes, the low half of each word first.
std::vector<sim::Packet> packets_sent(const sim::SimPlatform& platform, const ata::Channel& channel);
// The operation codes of those packets, in order.
std::vector<std::uint8_t> opcodes_sent(const sim::SimPlatform& platform, const ata::Channel& channel);
// The bytes the host wrote to Data after the flash-write packet, up to the
// next PACKET command, the low half of each word first.
std::vector<std::uint8_t> image_sent(const sim::SimPlatform& platform, const ata::Channel& channel);
// The values written to the channel's Device Control port, in order.
std::vector<std::uint8_t> control_writes(const sim::SimPlatform& platform, const ata::Channel& channel);

}  // namespace romburn::test
