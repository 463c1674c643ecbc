// The medium's probe of the four IDE positions on the simulated PC:
// romburn's reset and signature check on each position, each device's
// accesses the update's own, one one-second delay for the two masters and
// one for the two slaves, one INQUIRY for an ATAPI device and no other
// packet, the disk and the empty positions told apart, and a channel that a
// driver holds left untouched.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/ata.h"
#include "driver/romburn.h"
#include "image_builder.h"
#include "medium/probe.h"
#include "platform/forwarding_platform.h"
#include "support/image_dir.h"
#include "support/medium_fake.h"
#include "support/probe_traffic.h"
#include "support/run_helpers.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using medium::Found;

// The found array is in report order: primary master, primary slave, secondary master, secondary
// slave. The values of sim::Position must follow the same order, since the test casts drive_at to
// an index into the report.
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
    // Kind, port and value must all match, so a status read from the same port is not counted.
    // Master and slave share this register, so the count covers both positions of the channel.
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

    // Two positions share one channel, so the drive's neighbour is covered by the drive's own
    // channel. With the drive at SecondarySlave, other is kPrimary.
    const ata::Channel& drive_channel = sim::channel_of(c.drive_at);
    const ata::Channel& other = drive_channel == ata::kPrimary ? ata::kSecondary : ata::kPrimary;
    // The whole list is compared, so a second INQUIRY or any further opcode fails here as well.
    EXPECT_EQ(opcodes_sent(system.sim(), drive_channel), std::vector<std::uint8_t>{ata::kOpInquiry});
    EXPECT_TRUE(opcodes_sent(system.sim(), other).empty());
    // Two resets are one for the master and one for the slave. The count is the same on both
    // channels because empty positions are reset too.
    EXPECT_EQ(resets_on(system.sim(), ata::kPrimary), 2u);
    EXPECT_EQ(resets_on(system.sim(), ata::kSecondary), 2u);
    EXPECT_EQ(system.sim().drive().flash_write_packets(), 0u);
}

bool is_prefix(const std::vector<trace::Event>& head, const std::vector<trace::Event>& all) {
    return head.size() <= all.size() && std::equal(head.begin(), head.end(), all.begin());
}

// The simulated PC with the keyboard the medium's probe polls: the
// medium's consoles, whose poll costs the simulated clock nothing (romburn
// alone polls the simulated keyboard, which does), so that the update's
// waits poll the drive as often as the probe's do.
class MediumKeyboard final : public ForwardingPlatform {
public:
    explicit MediumKeyboard(FakeMediumSystem& system) : ForwardingPlatform(system.sim()), system_(system) {}
    bool _kbhit() override { return system_.key_waiting(); }

private:
    FakeMediumSystem& system_;
};

// One device's accesses in the medium's probe held against the update's at
// its position on a PC of its own, with the medium's keyboard: for the drive, the update's up to the
// end of INQUIRY (the update goes on with the select and the interrupt
// mask of the flash write); for the others, the update's whole traffic (it
// ends at the signature check), a select and one Status read, and for a
// disk then IDENTIFY DEVICE: the command, Status until DRQ, its 256 words.
void expect_update_traffic(const std::vector<trace::Event>& own, const sim::SimSetup& setup, std::size_t k,
                           Found found) {
    const DrivePosition& position = kDrivePositions[k];
    const ata::Channel& channel = channel_of(position);
    const trace::Event select{trace::Kind::Out8, channel.port(ata::kOffsetDriveHead),
                              position.slave ? ata::kSelectSlave : ata::kSelectMaster};
    // An image for the update to read before it selects the drive for the
    // flash write.
    ImageDir dir;
    dir.write(kImageName,
              tools::build_image(image::kImage64K, image::Layout::Standard, fields_for(image::kImage64K, "2.31"), 33));
    FakeMediumSystem updated(setup);
    MediumKeyboard keyboard(updated);
    NoRunObserver unwatched;
    const int status = program_for(keyboard, unwatched, position.word)->update();
    const std::vector<trace::Event> update = on_channel(updated.sim().trace(), channel);
    if (found == Found::Atapi) {
        ASSERT_TRUE(is_prefix(own, update)) << position.word;
        ASSERT_LT(own.size() + 1, update.size());
        EXPECT_EQ(update[own.size()], select);
        EXPECT_EQ(update[own.size() + 1],
                  (trace::Event{trace::Kind::Out8, channel.control, ata::kControlMaskInterrupt}));
        return;
    }
    ASSERT_EQ(status, kExitNoSignature) << position.word;
    ASSERT_TRUE(is_prefix(update, own)) << position.word;
    ASSERT_LE(update.size() + 2, own.size()) << position.word;
    EXPECT_EQ(own[update.size()], select);
    const trace::Event status_read = own[update.size() + 1];
    EXPECT_EQ(status_read.kind, trace::Kind::In8);
    EXPECT_EQ(status_read.port, channel.port(ata::kOffsetStatusCommand));
    const std::vector<trace::Event> rest(own.begin() + static_cast<std::ptrdiff_t>(update.size() + 2), own.end());
    if (found == Found::Nothing) {
        EXPECT_TRUE(rest.empty()) << position.word;
        return;
    }
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.front(),
              (trace::Event{trace::Kind::Out8, channel.port(ata::kOffsetStatusCommand), ata::kCmdIdentifyDevice}));
    const auto words = std::count_if(rest.begin(), rest.end(), [&](const trace::Event& access) {
        return access.kind == trace::Kind::In16 && access.port == channel.port(ata::kOffsetData);
    });
    const auto status_reads = std::count_if(rest.begin(), rest.end(), [&](const trace::Event& access) {
        return access.kind == trace::Kind::In8 && access.port == channel.port(ata::kOffsetStatusCommand);
    });
    EXPECT_EQ(words, ata::kIdentifyWords);
    EXPECT_GE(status_reads, 1);
    EXPECT_EQ(static_cast<std::size_t>(1 + words + status_reads), rest.size());
    EXPECT_EQ(rest.back().kind, trace::Kind::In16);
}

// On each channel the master's probe ends before the slave's begins (with
// the channel's first select of the slave), and each device's accesses are
// the update's. The masters' resets share one one-second delay, the
// slaves' another: two in all, and one between each device's reset command
// and its signature read.
TEST_P(MediumProbe, EachDeviceGetsTheUpdatesResetAndTwoDelaysCoverAllFour) {
    const ProbeCase& c = GetParam();
    sim::SimSetup setup;
    setup.drive_at = c.drive_at;
    setup.hard_disk = c.hard_disk;
    FakeMediumSystem system(setup);
    const medium::ProbeReport report = medium::probe_positions(system);
    const auto& trace = system.sim().trace();
    const std::vector<std::size_t> ends = delay_ends(trace);
    EXPECT_EQ(ends.size(), 2u);

    for (const ata::Channel* channel : {&ata::kPrimary, &ata::kSecondary}) {
        const std::vector<trace::Event> accesses = on_channel(trace, *channel);
        const trace::Event slave_select{trace::Kind::Out8, channel->port(ata::kOffsetDriveHead), ata::kSelectSlave};
        const auto slave_from =
            accesses.begin() + static_cast<std::ptrdiff_t>(
                                   first_place(accesses, [&](const trace::Event& e) { return e == slave_select; }));
        const std::size_t master = *channel == ata::kPrimary ? 0 : 2;
        expect_update_traffic({accesses.begin(), slave_from}, setup, master, report[master].found);
        expect_update_traffic({slave_from, accesses.end()}, setup, master + 1, report[master + 1].found);

        // The channel's two reset commands, each followed by its device's
        // signature read with one delay's end between them.
        std::size_t from = 0;
        for (int device = 0; device < 2; ++device) {
            const std::size_t reset =
                from + first_place({trace.begin() + static_cast<std::ptrdiff_t>(from), trace.end()},
                                   [&](const trace::Event& e) {
                                       return e == trace::Event{trace::Kind::Out8,
                                                                channel->port(ata::kOffsetStatusCommand),
                                                                ata::kCmdDeviceReset};
                                   });
            const std::size_t signature =
                reset + first_place({trace.begin() + static_cast<std::ptrdiff_t>(reset), trace.end()},
                                    [&](const trace::Event& e) {
                                        return e.kind == trace::Kind::In8 &&
                                               e.port == channel->port(ata::kOffsetByteCountHigh);
                                    });
            ASSERT_LT(signature, trace.size());
            EXPECT_EQ(std::count_if(ends.begin(), ends.end(),
                                    [&](std::size_t end) { return reset < end && end < signature; }),
                      1);
            from = signature;
        }
    }
}

// The drive stands once at each of the four positions. The disk is expected at the primary master,
// so the case that puts the drive there runs without one. The names become part of the test names
// and must differ.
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
    // Both channels appear under the PCI device 0000:00:01.1, and that alone does not count as
    // held: the primary is still probed. The nested pata_legacy line is what makes the secondary
    // refused.
    system.set_ioports(
        std::string("0000-0cf7 : PCI Bus 0000:00\n"
                    "  0170-0177 : 0000:00:01.1\n"
                    "    0170-0177 : pata_legacy\n"
                    "  01f0-01f7 : 0000:00:01.1\n"));
    const medium::ProbeReport report = medium::probe_positions(system);
    EXPECT_EQ(report[0].found, Found::Disk);
    // One set of ports serves master and slave, so both are refused together. NotProbed is kept
    // apart from Nothing, which is the verdict on a position that was looked at.
    EXPECT_EQ(report[2].found, Found::NotProbed);
    EXPECT_EQ(report[3].found, Found::NotProbed);
    EXPECT_EQ(report[2].reason,
              "romburn: refused: the kernel driver pata_legacy holds the ports 0x170-0x177; free the channel first "
              "(unbind or do not load that driver); nothing was done.\n");
    for (const ata::Channel& channel : system.granted()) EXPECT_EQ(channel, ata::kPrimary);
    // The whole trace is searched, not just commands, so even a status read on the held channel
    // fails.
    for (const trace::Event& access : system.sim().trace()) {
        EXPECT_FALSE(ata::kSecondary.owns(access.port)) << "port 0x" << std::hex << access.port;
    }
}

TEST(MediumProbeRules, AnUnreadableIoportsRefusesEveryChannel) {
    FakeMediumSystem system;
    // nullopt stands for a listing that could not be read, unlike a text that names no driver.
    // Without it no holder can be ruled out, so the free channels are refused too.
    system.set_ioports(std::nullopt);
    const medium::ProbeReport report = medium::probe_positions(system);
    for (const medium::PositionReport& position : report) EXPECT_EQ(position.found, Found::NotProbed);
    // The refusal has to come before the first port access, reads included.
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

// A primary master that shows the ATAPI signature after the reset and is
// still busy at the first Status read after it (a slow drive), and a person
// who types a key while the masters' one-second delay runs (both reset
// commands sent and the secondary's reading of the clock taken, no
// signature read yet).
class SlowPrimaryAndAKeyInTheDelay final : public ForwardingPlatform {
public:
    explicit SlowPrimaryAndAKeyInTheDelay(FakeMediumSystem& system)
        : ForwardingPlatform(system.sim()), system_(system) {}
    std::uint8_t _inp(std::uint16_t port) override {
        if (port == ata::kPrimary.port(ata::kOffsetByteCountHigh) ||
            port == ata::kSecondary.port(ata::kOffsetByteCountHigh)) {
            signature_read_ = true;
        }
        if (port == ata::kPrimary.port(ata::kOffsetByteCountHigh)) {
            busy_next_ = true;
            return ata::kSignatureHigh;
        }
        if (port == ata::kPrimary.port(ata::kOffsetByteCountLow)) return ata::kSignatureLow;
        if (port == ata::kPrimary.port(ata::kOffsetStatusCommand) && busy_next_) {
            busy_next_ = false;
            return ata::kStatusBsy;
        }
        return ForwardingPlatform::_inp(port);
    }
    void _outp(std::uint16_t port, std::uint8_t value) override {
        if (port == ata::kSecondary.port(ata::kOffsetStatusCommand) && value == ata::kCmdDeviceReset) {
            secondary_reset_ = true;
        }
        ForwardingPlatform::_outp(port, value);
    }
    std::uint32_t time() override {
        if (secondary_reset_ && !signature_read_ && !typed_ && ++reads_after_reset_ == 2) {
            system_.type_ahead("k");
            typed_ = true;
        }
        return ForwardingPlatform::time();
    }

private:
    FakeMediumSystem& system_;
    bool busy_next_ = false;
    bool secondary_reset_ = false;
    int reads_after_reset_ = 0;
    bool signature_read_ = false;
    bool typed_ = false;
};

// The key ends the wait of the first device that polls it, the primary
// master's busy wait; it is then dropped, so the secondary master, whose
// reset the same delay covered, is probed in full, as it is when a key
// ends the wait of the position before it.
TEST(MediumProbeRules, AKeyTypedInASharedDelayEndsOneDevicesWait) {
    sim::SimSetup setup;
    setup.drive_at = sim::Position::SecondaryMaster;
    setup.hard_disk = false;
    FakeMediumSystem system(setup);
    SlowPrimaryAndAKeyInTheDelay slow(system);
    system.set_machine(slow);
    const medium::ProbeReport report = medium::probe_positions(system);
    EXPECT_EQ(report[0].found, Found::Stopped);
    EXPECT_EQ(medium::describe(report[0]), "not looked at (a key ended the wait)");
    EXPECT_EQ(report[2].found, Found::Atapi);
    EXPECT_EQ(medium::describe(report[2]), "ATAPI drive ROMBURN SIM CD-ROM QX728, version 1.00");
    EXPECT_EQ(system.keys_dropped(), 1u);
    EXPECT_TRUE(opcodes_sent(system.sim(), ata::kPrimary).empty());
    EXPECT_EQ(opcodes_sent(system.sim(), ata::kSecondary), std::vector<std::uint8_t>{ata::kOpInquiry});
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
