// The medium's probe of the four IDE positions on the simulated PC:
// romburn's reset and signature check on each position, one INQUIRY for an
// ATAPI device and no other packet, the disk and the empty positions told
// apart, and a channel that a driver holds left untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/ata.h"
#include "medium/probe.h"
#include "platform/forwarding_platform.h"
#include "support/medium_fake.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using medium::Found;

struct ProbeCase {
    const char* name;
    sim::Position drive_at;
    bool hard_disk;
    std::array<Found, 4> found;
};

class MediumProbe : public ::testing::TestWithParam<ProbeCase> {};

// DEVICE RESET commands written to the channel's Command register.
std::size_t resets_on(const sim::SimPlatform& platform, const ata::Channel& channel) {
    const auto& trace = platform.trace();
    return static_cast<std::size_t>(std::count_if(trace.begin(), trace.end(), [&](const trace::Event& access) {
        return access.kind == trace::Kind::Out8 && access.port == channel.port(ata::kOffsetStatusCommand) &&
               access.value == ata::kCmdDeviceReset;
    }));
}

TEST_P(MediumProbe, EachPositionIsResetOnceAndOnlyTheDriveGetsOneInquiry) {
    const ProbeCase& c = GetParam();
    sim::SimSetup setup;
    setup.drive_at = c.drive_at;
    setup.hard_disk = c.hard_disk;
    FakeMediumSystem system(setup);
    const medium::ProbeReport report = medium::probe_positions(system);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(report[k].found, c.found[k]) << "position " << k;

    const std::size_t drive = static_cast<std::size_t>(c.drive_at);
    EXPECT_TRUE(report[drive].inquiry_answered);
    EXPECT_EQ(report[drive].vendor, "ROMBURN");
    EXPECT_EQ(report[drive].product, "SIM CD-ROM QX728");
    EXPECT_EQ(report[drive].revision, "1.00");
    EXPECT_EQ(medium::describe(report[drive]), "ATAPI drive ROMBURN SIM CD-ROM QX728, version 1.00");

    const ata::Channel& drive_channel = sim::channel_of(c.drive_at);
    const ata::Channel& other = drive_channel == ata::kPrimary ? ata::kSecondary : ata::kPrimary;
    EXPECT_EQ(opcodes_sent(system.sim(), drive_channel), std::vector<std::uint8_t>{ata::kOpInquiry});
    EXPECT_TRUE(opcodes_sent(system.sim(), other).empty());
    EXPECT_EQ(resets_on(system.sim(), ata::kPrimary), 2u);
    EXPECT_EQ(resets_on(system.sim(), ata::kSecondary), 2u);
    EXPECT_EQ(system.sim().drive().flash_write_packets(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Setups, MediumProbe,
                         ::testing::Values(ProbeCase{"DiskPmDriveSm",
                                                     sim::Position::SecondaryMaster,
                                                     true,
                                                     {Found::Disk, Found::Nothing, Found::Atapi, Found::Nothing}},
                                           ProbeCase{"DiskPmDrivePs",
                                                     sim::Position::PrimarySlave,
                                                     true,
                                                     {Found::Disk, Found::Atapi, Found::Nothing, Found::Nothing}},
                                           ProbeCase{"DriveSsAlone",
                                                     sim::Position::SecondarySlave,
                                                     false,
                                                     {Found::Nothing, Found::Nothing, Found::Nothing, Found::Atapi}},
                                           ProbeCase{"DrivePmNoDisk",
                                                     sim::Position::PrimaryMaster,
                                                     false,
                                                     {Found::Atapi, Found::Nothing, Found::Nothing, Found::Nothing}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MediumProbeRules, AChannelADriverHoldsIsNeitherGrantedNorTouched) {
    FakeMediumSystem system;
    system.set_ioports(
        std::string("0000-0cf7 : PCI Bus 0000:00\n"
                    "  0170-0177 : 0000:00:01.1\n"
                    "    0170-0177 : pata_legacy\n"
                    "  01f0-01f7 : 0000:00:01.1\n"));
    const medium::ProbeReport report = medium::probe_positions(system);
    EXPECT_EQ(report[0].found, Found::Disk);
    EXPECT_EQ(report[2].found, Found::NotProbed);
    EXPECT_EQ(report[3].found, Found::NotProbed);
    EXPECT_EQ(report[2].reason,
              "romburn: refused: the kernel driver pata_legacy holds the ports 0x170-0x177; free the channel first "
              "(unbind or do not load that driver); nothing was done.\n");
    for (const ata::Channel& channel : system.granted()) EXPECT_EQ(channel, ata::kPrimary);
    for (const trace::Event& access : system.sim().trace()) {
        EXPECT_FALSE(ata::kSecondary.owns(access.port)) << "port 0x" << std::hex << access.port;
    }
}

TEST(MediumProbeRules, AnUnreadableIoportsRefusesEveryChannel) {
    FakeMediumSystem system;
    system.set_ioports(std::nullopt);
    const medium::ProbeReport report = medium::probe_positions(system);
    for (const medium::PositionReport& position : report) EXPECT_EQ(position.found, Found::NotProbed);
    EXPECT_EQ(system.sim().port_accesses(), 0u);
}

// QEMU's empty master beside a slave: its Status reads DRDY and seek
// complete (0x50) as a disk's would, but it aborts IDENTIFY DEVICE.
class EmptyMasterShowingReady final : public ForwardingPlatform {
public:
    explicit EmptyMasterShowingReady(Platform& sim) : ForwardingPlatform(sim) {}
    std::uint8_t _inp(std::uint16_t port) override {
        if (port == ata::kPrimary.port(ata::kOffsetStatusCommand) && master_selected_) {
            return aborted_ ? ata::kStatusReadySeekErr : ata::kStatusReadySeek;
        }
        return ForwardingPlatform::_inp(port);
    }
    void _outp(std::uint16_t port, std::uint8_t value) override {
        if (port == ata::kPrimary.port(ata::kOffsetDriveHead)) {
            master_selected_ = (value & ata::kDriveHeadDeviceBit) == 0;
            aborted_ = false;
        }
        if (port == ata::kPrimary.port(ata::kOffsetStatusCommand) && master_selected_) aborted_ = true;
        ForwardingPlatform::_outp(port, value);
    }

private:
    bool master_selected_ = false;
    bool aborted_ = false;
};

TEST(MediumProbeRules, OnlyADeviceThatAnswersIdentifyIsADisk) {
    sim::SimSetup setup;
    setup.drive_at = sim::Position::PrimarySlave;
    setup.hard_disk = false;
    FakeMediumSystem system(setup);
    EmptyMasterShowingReady quirk(system.sim());
    system.set_machine(quirk);
    const medium::ProbeReport report = medium::probe_positions(system);
    EXPECT_EQ(report[0].found, Found::Nothing);
    EXPECT_EQ(report[1].found, Found::Atapi);

    // The disk of the default PC answers IDENTIFY DEVICE with its 256 words.
    FakeMediumSystem with_disk;
    EXPECT_EQ(medium::probe_positions(with_disk)[0].found, Found::Disk);
    const auto& trace = with_disk.sim().trace();
    const auto identify = std::find_if(trace.begin(), trace.end(), [](const trace::Event& access) {
        return access.kind == trace::Kind::Out8 && access.port == ata::kPrimary.port(ata::kOffsetStatusCommand) &&
               access.value == ata::kCmdIdentifyDevice;
    });
    ASSERT_NE(identify, trace.end());
    const auto words = std::count_if(identify, trace.end(), [](const trace::Event& access) {
        return access.kind == trace::Kind::In16 && access.port == ata::kPrimary.port(ata::kOffsetData);
    });
    EXPECT_EQ(words, ata::kIdentifyWords);
}

// A CD's first 17 blocks: the primary volume descriptor in block 16, with
// the volume name `volume`.
std::vector<std::uint8_t> disc_named(const std::string& volume) {
    std::vector<std::uint8_t> disc(17 * std::size_t{ata::kCdBlockBytes}, 0);
    const std::size_t pvd = 16 * std::size_t{ata::kCdBlockBytes};
    const std::string id =
        "\x01"
        "CD001";
    std::copy(id.begin(), id.end(), disc.begin() + static_cast<std::ptrdiff_t>(pvd));
    std::string name = volume;
    name.resize(32, ' ');
    std::copy(name.begin(), name.end(), disc.begin() + static_cast<std::ptrdiff_t>(pvd + 40));
    return disc;
}

struct BootDiscCase {
    const char* name;
    std::vector<std::uint8_t> disc;
    bool from_cd;
    bool marked;
    std::vector<std::uint8_t> opcodes;
};

class MediumProbeBootDisc : public ::testing::TestWithParam<BootDiscCase> {};

TEST_P(MediumProbeBootDisc, TheDriveHoldingTheMediumIsMarked) {
    const BootDiscCase& c = GetParam();
    sim::SimSetup setup;
    setup.drive.disc = c.disc;
    FakeMediumSystem system(setup);
    system.set_started_from_cd(c.from_cd);
    const medium::ProbeReport report = medium::probe_positions(system);
    EXPECT_EQ(report[2].found, Found::Atapi);
    EXPECT_EQ(report[2].boot_disc, c.marked);
    EXPECT_EQ(medium::describe(report[2]), std::string("ATAPI drive ROMBURN SIM CD-ROM QX728, version 1.00") +
                                               (c.marked ? " (the CD this PC started from)" : ""));
    EXPECT_EQ(opcodes_sent(system.sim(), ata::kSecondary), c.opcodes);
    EXPECT_EQ(system.sim().drive().flash_write_packets(), 0u);
}

const std::vector<std::uint8_t> kInquiryThenRead{ata::kOpInquiry, ata::kOpRead10};

INSTANTIATE_TEST_SUITE_P(
    Discs, MediumProbeBootDisc,
    ::testing::Values(BootDiscCase{"TheMediumsCd", disc_named("ROMBURN"), true, true, kInquiryThenRead},
                      BootDiscCase{"AnotherCd", disc_named("DRIVERS"), true, false, kInquiryThenRead},
                      BootDiscCase{"NoDisc", {}, true, false, kInquiryThenRead},
                      // A floppy boot looks at no disc.
                      BootDiscCase{"FloppyBoot", disc_named("ROMBURN"), false, false, {ata::kOpInquiry}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace romburn::test
