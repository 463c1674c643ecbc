// While BSY is set the simulated drive owns the command block: a host write
// to a task-file register or to Command then is lost, as on a real device,
// and the register shows what it held before once BSY clears.
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "device/ata.h"
#include "sim/sim_platform.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

using sim::SimPlatform;

constexpr std::uint16_t port_of(std::uint16_t offset) { return ata::kSecondary.port(offset); }

// Status reads until BSY clears (DRQ up for the packet); a bound keeps a
// broken drive from hanging the test.
std::uint8_t wait_not_busy(SimPlatform& platform) {
    std::uint8_t status = ata::kStatusBusy;
    for (int read = 0; read < 10'000 && (status & ata::kStatusBsy) != 0; ++read) {
        status = platform._inp(port_of(ata::kOffsetStatusCommand));
    }
    return status;
}

struct BusyWriteCase {
    const char* name;
    std::uint16_t offset;  // the register the host writes while BSY is set
    std::uint8_t before;   // its value, written before the PACKET command
    std::uint8_t during;   // the write that must be lost
    // The register's value as the drive holds it.
    std::function<std::uint8_t(SimPlatform&)> held;
};
using test::PrintTo;

class SimBusyTaskFile : public ::testing::TestWithParam<BusyWriteCase> {};

TEST_P(SimBusyTaskFile, HostWriteWhileBusyIsLost) {
    const auto& c = GetParam();
    SimPlatform platform;
    platform._outp(port_of(c.offset), c.before);
    platform._outp(port_of(ata::kOffsetStatusCommand), ata::kCmdPacket);
    ASSERT_NE(platform._inp(port_of(ata::kOffsetStatusCommand)) & ata::kStatusBsy, 0) << "the drive took the command";
    platform._outp(port_of(c.offset), c.during);
    ASSERT_EQ(wait_not_busy(platform), ata::kStatusReadySeekDrq);
    EXPECT_EQ(c.held(platform), c.before);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, SimBusyTaskFile,
    ::testing::Values(
        BusyWriteCase{"Features", ata::kOffsetFeaturesError, 0x00, 0x01,
                      [](SimPlatform& platform) { return platform.drive().transport().features(); }},
        BusyWriteCase{"SectorNumber", ata::kOffsetSectorNumber, 0x5A, 0xA5,
                      [](SimPlatform& platform) { return platform._inp(port_of(ata::kOffsetSectorNumber)); }},
        BusyWriteCase{"ByteCountLow", ata::kOffsetByteCountLow, 0x34, 0x00,
                      [](SimPlatform& platform) { return platform._inp(port_of(ata::kOffsetByteCountLow)); }},
        BusyWriteCase{"ByteCountHigh", ata::kOffsetByteCountHigh, 0x12, 0x08,
                      [](SimPlatform& platform) { return platform._inp(port_of(ata::kOffsetByteCountHigh)); }}),
    CaseName());

// A command written while BSY is set is lost too: the PACKET command under
// way still asks for its packet, and no abort shows in Error.
TEST(SimBusyCommand, CommandWhileBusyIsLost) {
    SimPlatform platform;
    platform._outp(port_of(ata::kOffsetStatusCommand), ata::kCmdPacket);
    ASSERT_NE(platform._inp(port_of(ata::kOffsetStatusCommand)) & ata::kStatusBsy, 0);
    platform._outp(port_of(ata::kOffsetStatusCommand), 0xEC);  // IDENTIFY DEVICE, which an ATAPI drive aborts
    EXPECT_EQ(wait_not_busy(platform), ata::kStatusReadySeekDrq);
    EXPECT_EQ(platform._inp(port_of(ata::kOffsetFeaturesError)), 0x00);
}

}  // namespace
}  // namespace romburn::test
