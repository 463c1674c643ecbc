// The start of a whole run against a scripted drive: the banner, the reset
// with its signature check, "Old " and the revision line, "Calculating!",
// and the first image step, in that order and nothing in between.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/ata.h"
#include "driver/romburn.h"
#include "support/registers.h"
#include "support/run_helpers.h"
#include "support/scripted_platform.h"

namespace romburn::test {
namespace {

using ata::kStatusBusy;
using ata::kStatusReadySeek;
using ata::kStatusReadySeekDrq;
using test::PrintTo;

constexpr const char* kMissingImage = "NOIMAGE.BIN";

enum class Drive { Atapi, NoSignature, AtapiBusyAfterPacket, AtapiBusyAfterReply };

struct RunCase {
    const char* name;
    std::vector<const char*> argv;
    ata::Channel channel;
    Drive drive;
    bool key_pending;
    int status;
    std::string console;
    bool packet_sent;
    std::size_t reply_words;  // Data register reads
};

void script_drive(ScriptedPlatform& platform, const ata::Channel& p, Drive drive) {
    std::string reply(32, ' ');
    reply += "2.07";
    switch (drive) {
    case Drive::NoSignature:
        // An ATA disk, which does not carry out the ATAPI reset, or an
        // empty position: the byte count reads back as the zeros written.
        return;
    case Drive::Atapi:
        // busy wait after the reset, packet DRQ, busy wait, DRQ, block, end, busy wait
        platform.script(p.port(kOffsetStatusCommand), {kStatusReadySeek, kStatusReadySeekDrq, kStatusReadySeekDrq,
                                                       kStatusReadySeekDrq, kStatusReadySeekDrq, kStatusReadySeek});
        break;
    case Drive::AtapiBusyAfterPacket:
        platform.script(p.port(kOffsetStatusCommand),
                        {kStatusReadySeek, kStatusReadySeekDrq, kStatusBusy | kStatusReadySeekDrq});
        break;
    case Drive::AtapiBusyAfterReply:
        platform.script(p.port(kOffsetStatusCommand),
                        {kStatusReadySeek, kStatusReadySeekDrq, kStatusReadySeekDrq, kStatusReadySeekDrq,
                         kStatusReadySeekDrq, kStatusReadySeek, kStatusBusy | kStatusReadySeek});
        break;
    }
    // signature; a 36-byte reply
    platform.script(p.port(kOffsetByteCountLow), {ata::kSignatureLow, 0x24});
    platform.script(p.port(kOffsetByteCountHigh), {ata::kSignatureHigh, 0x00});
    platform.script(p.port(kOffsetInterruptReason), {ata::kReasonIo});
    platform.script(p.port(kOffsetData), words_of(reply));
}

class RunSequence : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunSequence, PrintsTheStepsInOrder) {
    const auto& c = GetParam();
    ASSERT_FALSE(std::filesystem::exists(kMissingImage));
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    script_drive(platform, c.channel, c.drive);
    platform.clock = {0};
    platform.clock_step = 1;
    if (c.key_pending) platform.press_key_after(0);

    EXPECT_EQ(program->run(static_cast<int>(c.argv.size()), c.argv.data()), c.status);

    EXPECT_EQ(platform.console, c.console);
    // The end without a word of why gets its note: no signature, no image.
    std::string note_start;
    if (c.status == kExitNoSignature) note_start = "no ATAPI drive at the ";
    if (c.console.ends_with(" binary file open error.\n")) note_start = "cannot open the image \"NOIMAGE.BIN\": ";
    if (note_start.empty()) {
        EXPECT_EQ(platform.diagnostics, "");
    } else {
        EXPECT_TRUE(platform.diagnostics.starts_with(note_start)) << platform.diagnostics;
    }
    bool packet = false;
    for (const auto& access : platform.ports()) {
        // Device Control stays as found: the run never gets to the flash write.
        EXPECT_NE(access.port, c.channel.control) << describe(access);
        if (access == out8(c.channel.port(kOffsetStatusCommand), ata::kCmdPacket)) packet = true;
    }
    EXPECT_EQ(packet, c.packet_sent);
    EXPECT_EQ(platform.count(trace::Kind::In16), c.reply_words);
    // The reset comes first of all.
    ASSERT_GE(platform.ports().size(), 4u);
    EXPECT_EQ(platform.ports()[3], out8(c.channel.port(kOffsetStatusCommand), ata::kCmdDeviceReset));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunSequence,
    ::testing::Values(RunCase{"DefaultDriveThenMissingImage",
                              {"romburn", kMissingImage},
                              ata::kSecondary,
                              Drive::Atapi,
                              false,
                              0,
                              kBanner + "Old F/W Version =  2.07\nCalculating!\n binary file open error.\n",
                              true,
                              18},
                      RunCase{"AtaDiskAtPrimaryMaster",
                              {"romburn", kMissingImage, "/PM"},
                              ata::kPrimary,
                              Drive::NoSignature,
                              false,
                              238,
                              kBanner + kNoSignatureReport,
                              false,
                              0},
                      RunCase{"EmptySecondarySlave",
                              {"romburn", kMissingImage, "/ss"},
                              ata::kSecondary,
                              Drive::NoSignature,
                              false,
                              238,
                              kBanner + kNoSignatureReport,
                              false,
                              0},
                      RunCase{"KeyDuringTheInquiryBusyWait",
                              {"romburn", kMissingImage},
                              ata::kSecondary,
                              Drive::AtapiBusyAfterPacket,
                              true,
                              0,
                              kBanner + "Old ",
                              true,
                              0},
                      RunCase{"KeyDuringTheBusyWaitAfterTheReply",
                              {"romburn", kMissingImage, "/SM"},
                              ata::kSecondary,
                              Drive::AtapiBusyAfterReply,
                              true,
                              0,
                              kBanner + "Old ",
                              true,
                              18}),
    CaseName());

}  // namespace
}  // namespace romburn::test
