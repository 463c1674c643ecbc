// The simulated PC's IDE channels: which device answers where, empty
// positions, undecoded ports, the routing of Drive/Head, task-file writes,
// Command and Device Control, and the reset signature at every position.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/run_helpers.h"
#include "support/sim_host.h"

namespace romburn::test {
namespace {

using sim::kErrorAbort;
using sim::kErrorDiagnosticPassed;
using sim::kSignatureSectorCount;
using sim::kSignatureSectorNumber;
using sim::Position;
using sim::SimPlatform;
using sim::SimSetup;
using test::PrintTo;

struct At {
    const char* name;
    Position position;
};

class SimPosition : public ::testing::TestWithParam<At> {};

TEST_P(SimPosition, DriveResetsToItsSignatureWhereverItSits) {
    SimSetup setup;
    setup.drive_at = GetParam().position;
    SimPlatform platform(std::move(setup));
    Host host(platform, GetParam().position);
    host.select();
    // The byte count is zeroed first so that the EB14h read back below can only have been put
    // there by the reset.
    host.write(ata::kOffsetByteCountHigh, 0x00);
    host.write(ata::kOffsetByteCountLow, 0x00);
    host.write(ata::kOffsetStatusCommand, ata::kCmdDeviceReset);
    // Status has to be read before time passes, because the reset ends in simulated time; the
    // clock reads that follow are made for the time they take, and their results are dropped.
    EXPECT_EQ(host.status(), ata::kStatusBusy);
    // Well inside the shortest one-second delay: two clock reads.
    platform.time();
    platform.time();
    EXPECT_EQ(host.byte_count(), ata::kSignature);
    EXPECT_EQ(host.reason(), kSignatureSectorCount);
    EXPECT_EQ(host.read(ata::kOffsetSectorNumber), kSignatureSectorNumber);
    // After the reset the packet drive shows no status bit, just as an empty position does, so it
    // is the signature read above that tells the two apart.
    EXPECT_EQ(host.wait_not_busy(), ata::kStatusNoBits);
}

TEST_P(SimPosition, EveryOtherPositionIsEmptyOrTheDisk) {
    SimSetup setup;
    setup.drive_at = GetParam().position;
    SimPlatform platform(std::move(setup));
    for (const Position other :
         {Position::PrimaryMaster, Position::PrimarySlave, Position::SecondaryMaster, Position::SecondarySlave}) {
        if (other == GetParam().position) continue;
        Host host(platform, other);
        host.select();
        const bool disk = other == Position::PrimaryMaster;
        EXPECT_EQ(host.status(), disk ? ata::kStatusReadySeek : ata::kStatusNoBits) << static_cast<int>(other);
        EXPECT_EQ(host.error(), disk ? kErrorDiagnosticPassed : 0x00);
        EXPECT_EQ(host.byte_count(), 0x0000);
        EXPECT_EQ(host.read_word(), 0x0000);
    }
    // A drive at primary master takes the disk's place and hard_disk() is null; the loop skips
    // that position then, so its disk case is met only when there is a disk.
    EXPECT_EQ(platform.hard_disk() != nullptr, GetParam().position != Position::PrimaryMaster);
}

INSTANTIATE_TEST_SUITE_P(Positions, SimPosition,
                         ::testing::Values(At{"PM", Position::PrimaryMaster}, At{"PS", Position::PrimarySlave},
                                           At{"SM", Position::SecondaryMaster}, At{"SS", Position::SecondarySlave}),
                         CaseName());

TEST(SimChannel, AtaDiskAbortsResetAndPacketAndKeepsTheByteCount) {
    SimPlatform platform;
    Host disk(platform, Position::PrimaryMaster);
    // Zero alone would not prove a refusal, since 0000h is also the disk's signature; the ERR
    // status and the abort code in Error below do.
    EXPECT_EQ(disk.reset_and_read_signature(), 0x0000);
    EXPECT_EQ(disk.status(), ata::kStatusReadySeekErr);
    EXPECT_EQ(disk.error(), kErrorAbort);
    disk.packet_command();
    EXPECT_EQ(disk.status(), ata::kStatusReadySeekErr);
    EXPECT_EQ(disk.byte_count(), ata::kSignature);  // the limit as written, kept
    // Status looks the same after both refusals, so the count proves the second one: one abort for
    // DEVICE RESET plus one for PACKET makes 2.
    EXPECT_EQ(platform.hard_disk()->commands_aborted(), 2u);
}

TEST(SimChannel, EmptyPositionBesideADeviceEchoesTheChannelLatches) {
    // Drive at secondary master; the secondary slave is empty and the
    // primary channel holds only the disk at its master position.
    SimPlatform platform;
    Host empty_slave(platform, Position::SecondarySlave);
    empty_slave.select();
    empty_slave.write(ata::kOffsetByteCountHigh, 0xEB);
    empty_slave.write(ata::kOffsetByteCountLow, 0x14);
    EXPECT_EQ(empty_slave.status(), ata::kStatusNoBits);
    EXPECT_EQ(empty_slave.byte_count(), ata::kSignature);  // what the cable's device latched
    EXPECT_EQ(empty_slave.read(ata::kOffsetDriveHead), ata::kSelectSlave);
    // Clearing the latches keeps the EB14h written above from passing for a reset signature; the
    // clock read then gives a reset, had one started, time to show.
    empty_slave.write(ata::kOffsetByteCountHigh, 0x00);
    empty_slave.write(ata::kOffsetByteCountLow, 0x00);
    empty_slave.write(ata::kOffsetStatusCommand, ata::kCmdDeviceReset);
    platform.time();
    EXPECT_EQ(empty_slave.byte_count(), 0x0000);  // no device carried out the reset
    EXPECT_EQ(empty_slave.status(), ata::kStatusNoBits);
}

TEST(SimChannel, ChannelWithoutDevicesReadsZero) {
    SimSetup setup;
    setup.drive_at = Position::SecondaryMaster;
    // Without the disk, and with the drive on the secondary channel, nothing is left on the
    // primary cable to latch a write, so the EB14h written below reads back as 0000h.
    setup.hard_disk = false;
    SimPlatform platform(std::move(setup));
    Host master(platform, Position::PrimaryMaster);
    master.select();
    master.write(ata::kOffsetByteCountHigh, 0xEB);
    master.write(ata::kOffsetByteCountLow, 0x14);
    EXPECT_EQ(master.byte_count(), 0x0000);
    EXPECT_EQ(master.status(), ata::kStatusNoBits);
}

TEST(SimChannel, PortsNoChannelDecodesReadAllOnes) {
    SimPlatform platform;
    // Apart from 80h these ports lie just outside the decoded ranges: 16Fh and 178h around 170h to
    // 177h, 1EFh and 1F8h around 1F0h to 1F7h, 377h and 3F7h one past the control ports. A range
    // decoded one port too wide would show here.
    for (const std::uint16_t port : {0x0080, 0x016F, 0x0178, 0x01EF, 0x01F8, 0x0377, 0x03F7}) {
        EXPECT_EQ(platform._inp(port), 0xFF) << port;
    }
    EXPECT_EQ(platform._inpw(0x0080), 0xFFFF);
}

TEST(SimChannel, CommandReachesOnlyTheSelectedDevice) {
    SimSetup setup;
    setup.drive_at = Position::SecondarySlave;
    SimPlatform platform(std::move(setup));
    Host slave(platform, Position::SecondarySlave);
    Host master(platform, Position::SecondaryMaster);
    // Byte count written with the empty master selected still latches in the drive.
    master.select();
    master.write(ata::kOffsetByteCountHigh, 0x12);
    master.write(ata::kOffsetByteCountLow, 0x34);
    // The drive latches task-file writes even when it is not selected, but it must not take a
    // command then: had it taken this one, its byte count would read EB14h below rather than
    // 1234h.
    master.write(ata::kOffsetStatusCommand, ata::kCmdDeviceReset);
    EXPECT_EQ(master.status(), ata::kStatusNoBits);
    slave.select();
    EXPECT_EQ(slave.byte_count(), 0x1234);  // no reset happened
    EXPECT_EQ(slave.read(ata::kOffsetDriveHead), ata::kSelectSlave);
    // The same command with the slave selected does reset the drive, so its silence above came
    // from the selection.
    EXPECT_EQ(slave.reset_and_read_signature(), ata::kSignature);
}

TEST(SimChannel, DeviceControlReachesBothDevicesOfTheChannel) {
    SimSetup setup;
    setup.drive_at = Position::PrimarySlave;
    SimPlatform platform(std::move(setup));
    Host disk(platform, Position::PrimaryMaster);
    Host drive(platform, Position::PrimarySlave);
    drive.select();
    drive.write(ata::kOffsetByteCountLow, 0x00);
    drive.write(ata::kOffsetByteCountHigh, 0x00);
    drive.control(ata::kControlSrst | ata::kControlNien);
    EXPECT_EQ(drive.status(), ata::kStatusBusy);
    // This write drops SRST, and only then can the reset run to its end; time passed with the bit
    // still set would not bring the signature.
    drive.control(ata::kControlMaskInterrupt);
    platform.advance(1'000'000);
    EXPECT_EQ(drive.byte_count(), ata::kSignature);
    EXPECT_EQ(platform.drive().transport().device_control(), ata::kControlMaskInterrupt);
    disk.select();
    EXPECT_EQ(disk.byte_count(), 0x0000);  // the ATA disk signature
    EXPECT_EQ(disk.status(), ata::kStatusReadySeek);
    // Device Control reads back as Alternate Status of the selected device.
    EXPECT_EQ(platform._inp(ata::kPrimary.control), ata::kStatusReadySeek);
}

TEST(SimChannel, WordAccessOffDataAndByteAccessOnDataAreBusViolations) {
    SimPlatform platform;
    // Four accesses of the wrong width follow, each adding one violation in order: index 0 is the
    // word read at 170h + 7 = 177h, index 3 the byte write to Data.
    const std::uint16_t data = ata::kSecondary.port(ata::kOffsetData);
    platform._inpw(ata::kSecondary.port(ata::kOffsetStatusCommand));
    platform._outpw(ata::kSecondary.port(ata::kOffsetFeaturesError), 0x1234);
    EXPECT_EQ(platform._inp(data), 0xFF);
    platform._outp(data, 0x12);
    ASSERT_EQ(platform.bus_violations().size(), 4u);
    EXPECT_EQ(platform.bus_violations()[0], "16-bit read of port 0x177");
    EXPECT_EQ(platform.bus_violations()[3], "8-bit write of Data port 0x170");
    // The platform records the bad write itself, and the drive's own count of ignored data stays
    // at 0.
    EXPECT_EQ(platform.drive().transport().ignored_data_writes(), 0u);
}

}  // namespace
}  // namespace romburn::test
