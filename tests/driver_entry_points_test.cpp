// The core's entry points for the medium, the tools and the back ends,
// held against what the update itself does on the simulated PC: a probe
// of a position is the update's own reset and INQUIRY, access for access,
// and so is each device's part of two probes on the two channels that share
// one one-second delay;
// an image read without a drive carries the fields and the flash-write
// packet the update sends; the position of an option word is the one the
// command line drives.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/ata.h"
#include "driver/command_selection.h"
#include "driver/drive_positions.h"
#include "driver/romburn.h"
#include "image_builder.h"
#include "no_ports/text_only_platform.h"
#include "support/image_dir.h"
#include "support/probe_traffic.h"
#include "support/run_helpers.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using image::Layout;
using sim::Position;

constexpr std::array<Position, 4> kSimPositions{Position::PrimaryMaster, Position::PrimarySlave,
                                                Position::SecondaryMaster, Position::SecondarySlave};

// A drive at `at` whose flash holds version 1.00, and an image of version
// 2.31 beside the test for the update to send.
struct DriveAndImage {
    explicit DriveAndImage(Position at) : setup(drive_setup(rom(), Layout::Standard, sim::Fault::None, at)) {
        dir.write(kImageName,
                  tools::build_image(image::kImage64K, Layout::Standard, fields_for(image::kImage64K, "2.31"), 33));
    }
    static std::vector<std::uint8_t> rom() {
        return tools::build_image(image::kImage64K, Layout::Standard, fields_for(image::kImage64K, "1.00"), 21);
    }
    ImageDir dir;
    sim::SimSetup setup;
};

bool starts_with(const std::vector<trace::Event>& all, const std::vector<trace::Event>& head) {
    return head.size() <= all.size() && std::equal(head.begin(), head.end(), all.begin());
}

class ProbeAtEachPosition : public ::testing::TestWithParam<std::size_t> {};

// The drive answers: the probe's accesses, key polls and clock readings are
// the update's up to the end of INQUIRY; the update's next accesses select
// the device and mask its interrupt for the flash write. The probe keeps
// INQUIRY's data.
TEST_P(ProbeAtEachPosition, ADriveIsProbedAsTheUpdateStarts) {
    const std::size_t k = GetParam();
    const DrivePosition& position = kDrivePositions[k];
    DriveAndImage drive(kSimPositions[k]);

    sim::SimPlatform probed(drive.setup);
    const PositionProbe found = program_for(probed, position.word)->probe();
    sim::SimPlatform updated(drive.setup);
    ASSERT_EQ(program_for(updated, position.word)->update(), 64) << updated.console();

    EXPECT_EQ(found.answer, PositionProbe::Answer::Atapi);
    ASSERT_TRUE(found.inquiry_answered);
    EXPECT_EQ(std::string(found.inquiry.begin() + 32, found.inquiry.end()), "1.00");
    const auto& probe_trace = probed.trace();
    ASSERT_TRUE(starts_with(updated.trace(), probe_trace));
    ASSERT_LT(probe_trace.size() + 1, updated.trace().size());
    const ata::Channel& channel = channel_of(position);
    const std::uint8_t select = position.slave ? ata::kSelectSlave : ata::kSelectMaster;
    EXPECT_EQ(updated.trace()[probe_trace.size()],
              (trace::Event{trace::Kind::Out8, channel.port(ata::kOffsetDriveHead), select}));
    EXPECT_EQ(updated.trace()[probe_trace.size() + 1],
              (trace::Event{trace::Kind::Out8, channel.control, ata::kControlMaskInterrupt}));
    EXPECT_EQ(opcodes_sent(probed, channel_of(position)), std::vector<std::uint8_t>{ata::kOpInquiry});
    EXPECT_EQ(delay_ends(probe_trace).size(), 1u);
}

// Nothing answers at the position: the probe's traffic is the update's,
// which ends at the signature check, then one select and one Status read,
// the value the probe gives.
TEST_P(ProbeAtEachPosition, NoSignatureEndsWithOneStatusRead) {
    const std::size_t k = GetParam();
    const DrivePosition& position = kDrivePositions[k];
    // The drive sits at the other channel's position of the same device.
    DriveAndImage drive(kSimPositions[(k + 2) % kSimPositions.size()]);
    drive.setup.hard_disk = false;

    sim::SimPlatform probed(drive.setup);
    const PositionProbe found = program_for(probed, position.word)->probe();
    sim::SimPlatform updated(drive.setup);
    ASSERT_EQ(program_for(updated, position.word)->update(), kExitNoSignature);

    EXPECT_EQ(found.answer, PositionProbe::Answer::NoSignature);
    EXPECT_FALSE(found.inquiry_answered);
    const auto& probe_trace = probed.trace();
    const auto& update_trace = updated.trace();
    ASSERT_EQ(probe_trace.size(), update_trace.size() + 2);
    EXPECT_TRUE(starts_with(probe_trace, update_trace));
    const ata::Channel& channel = channel_of(position);
    const std::uint8_t select = position.slave ? ata::kSelectSlave : ata::kSelectMaster;
    EXPECT_EQ(probe_trace[update_trace.size()],
              (trace::Event{trace::Kind::Out8, channel.port(ata::kOffsetDriveHead), select}));
    EXPECT_EQ(probe_trace[update_trace.size() + 1],
              (trace::Event{trace::Kind::In8, channel.port(ata::kOffsetStatusCommand), found.status}));
}

INSTANTIATE_TEST_SUITE_P(Positions, ProbeAtEachPosition, ::testing::Range(std::size_t{0}, kDrivePositions.size()),
                         [](const auto& param_info) {
                             return std::string(kDrivePositions[param_info.param].word + 1);
                         });

// A device's accesses on its channel in a probe in parts, held against the
// update's at that position on a PC of its own: for the drive, the update's
// up to the end of INQUIRY, which goes on with the select and the interrupt
// mask of the flash write; for a position without the signature, the
// update's whole traffic (it ends at the signature check), then one select
// and one Status read, the value the probe gives.
void expect_own_traffic(const std::vector<trace::Event>& probed, const sim::SimSetup& setup,
                        const DrivePosition& position, const PositionProbe& found) {
    const ata::Channel& channel = channel_of(position);
    const std::uint8_t select = position.slave ? ata::kSelectSlave : ata::kSelectMaster;
    sim::SimPlatform updated(setup);
    const int status = program_for(updated, position.word)->update();
    const std::vector<trace::Event> own = on_channel(probed, channel);
    const std::vector<trace::Event> update = on_channel(updated.trace(), channel);
    if (found.answer == PositionProbe::Answer::Atapi) {
        ASSERT_EQ(status, 64) << updated.console();
        ASSERT_TRUE(starts_with(update, own)) << position.word;
        ASSERT_LT(own.size() + 1, update.size());
        EXPECT_EQ(update[own.size()], (trace::Event{trace::Kind::Out8, channel.port(ata::kOffsetDriveHead), select}));
        EXPECT_EQ(update[own.size() + 1],
                  (trace::Event{trace::Kind::Out8, channel.control, ata::kControlMaskInterrupt}));
        return;
    }
    ASSERT_EQ(status, kExitNoSignature) << position.word;
    std::vector<trace::Event> expected = update;
    expected.push_back(trace::Event{trace::Kind::Out8, channel.port(ata::kOffsetDriveHead), select});
    expected.push_back(trace::Event{trace::Kind::In8, channel.port(ata::kOffsetStatusCommand), found.status});
    EXPECT_EQ(own, expected) << position.word;
}

// The drive at each position, and the same device of the other channel (a
// disk at primary master when the drive is not there): the primary
// channel's device started first, one delay, then each finished, the
// primary's first. Each device's traffic is the update's, the one delay
// lies between the last reset command and the first signature read, and
// each probe finds what it finds alone.
class ProbeInParts : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ProbeInParts, OneDelayCoversTheResetsOnBothChannels) {
    const std::size_t at = GetParam();
    const std::size_t other = (at + 2) % kDrivePositions.size();
    const DrivePosition& primary = kDrivePositions[std::min(at, other)];
    const DrivePosition& secondary = kDrivePositions[std::max(at, other)];
    DriveAndImage drive(kSimPositions[at]);

    sim::SimPlatform both(drive.setup);
    const auto first = program_for(both, primary.word);
    const auto second = program_for(both, secondary.word);
    first->probe_start();
    second->probe_start();
    second->probe_delay();
    const PositionProbe primary_found = first->probe_finish();
    const PositionProbe secondary_found = second->probe_finish();

    const PositionProbe& drive_found = at < other ? primary_found : secondary_found;
    const PositionProbe& other_found = at < other ? secondary_found : primary_found;
    EXPECT_EQ(drive_found.answer, PositionProbe::Answer::Atapi);
    ASSERT_TRUE(drive_found.inquiry_answered);
    EXPECT_EQ(std::string(drive_found.inquiry.begin() + 32, drive_found.inquiry.end()), "1.00");
    EXPECT_EQ(other_found.answer, PositionProbe::Answer::NoSignature);
    const std::array<std::pair<const DrivePosition*, const PositionProbe*>, 2> probes{
        {{&primary, &primary_found}, {&secondary, &secondary_found}}};
    for (const auto& [position, found] : probes) {
        sim::SimPlatform alone(drive.setup);
        const PositionProbe alone_found = program_for(alone, position->word)->probe();
        EXPECT_EQ(found->answer, alone_found.answer) << position->word;
        EXPECT_EQ(found->status, alone_found.status) << position->word;
        EXPECT_EQ(found->inquiry, alone_found.inquiry) << position->word;
    }
    expect_own_traffic(both.trace(), drive.setup, primary, primary_found);
    expect_own_traffic(both.trace(), drive.setup, secondary, secondary_found);

    const auto& trace = both.trace();
    const std::vector<std::size_t> ends = delay_ends(trace);
    ASSERT_EQ(ends.size(), 1u);
    for (const ata::Channel* channel : {&ata::kPrimary, &ata::kSecondary}) {
        const std::size_t reset = first_place(trace, [&](const trace::Event& event) {
            return event ==
                   trace::Event{trace::Kind::Out8, channel->port(ata::kOffsetStatusCommand), ata::kCmdDeviceReset};
        });
        const std::size_t signature = first_place(trace, [&](const trace::Event& event) {
            return event.kind == trace::Kind::In8 && event.port == channel->port(ata::kOffsetByteCountHigh);
        });
        EXPECT_LT(reset, ends.front());
        EXPECT_LT(ends.front(), signature);
        EXPECT_LT(signature, trace.size());
    }
}

INSTANTIATE_TEST_SUITE_P(DriveAt, ProbeInParts, ::testing::Range(std::size_t{0}, kDrivePositions.size()),
                         [](const auto& param_info) {
                             return std::string(kDrivePositions[param_info.param].word + 1);
                         });

// The delay counts from the reading probe_start() takes after its reset:
// work between the two that outlasts a tick of the seconds clock leaves the
// delay one clock read, and the drive is found as after a delay in a row.
// The device started last waits for a tick after its own reset, even when
// the clock ticked between the two resets.
TEST(ProbeDelay, CountsFromTheResetOfTheDeviceStartedLast) {
    DriveAndImage drive(Position::SecondaryMaster);
    for (const std::uint64_t between_ns : {0ull, 1'500'000'000ull}) {
        sim::SimPlatform platform(drive.setup);
        const auto first = program_for(platform, "/PM");
        const auto second = program_for(platform, "/SM");
        first->probe_start();
        const std::uint32_t first_reading = platform.trace().back().value;
        ASSERT_EQ(platform.trace().back().kind, trace::Kind::Time);
        // The clock ticks between the two resets.
        platform.advance(1'000'000'000);
        second->probe_start();
        const std::uint32_t second_reading = platform.trace().back().value;
        ASSERT_NE(first_reading, second_reading);
        platform.advance(between_ns);
        const std::size_t before_delay = platform.trace().size();
        second->probe_delay();
        const auto& trace = platform.trace();
        ASSERT_GT(trace.size(), before_delay);
        for (std::size_t k = before_delay; k < trace.size(); ++k) {
            ASSERT_EQ(trace[k].kind, trace::Kind::Time) << k;
            EXPECT_EQ(trace[k].value == second_reading, k + 1 < trace.size()) << k;
        }
        if (between_ns != 0) {
            EXPECT_EQ(trace.size(), before_delay + 1);
        }
        EXPECT_EQ(first->probe_finish().answer, PositionProbe::Answer::NoSignature);
        const PositionProbe found = second->probe_finish();
        EXPECT_EQ(found.answer, PositionProbe::Answer::Atapi);
        EXPECT_TRUE(found.inquiry_answered);
    }
}

// The image read with no drive gives the flash-write packet the update
// sends, word for word, in both layouts and sizes.
struct ReadCase {
    const char* name;
    Layout layout;
    std::size_t bytes;
    const char* option;  // nullptr: none
};

class ImageReadAsTheUpdate : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ImageReadAsTheUpdate, CarriesThePacketTheUpdateSends) {
    const ReadCase& c = GetParam();
    ImageDir dir;
    const auto image = tools::build_image(c.bytes, c.layout, fields_for(c.bytes, "2.31"), 33);
    dir.write(kImageName, image);
    TextOnlyPlatform text("reading an image");
    NoRunObserver unwatched;
    const auto read = program_for(text, unwatched, c.option)->read_image();
    const auto rom = tools::build_image(c.bytes, c.layout, fields_for(c.bytes, "1.00"), 21);
    sim::SimPlatform platform(drive_setup(rom, c.layout));
    ASSERT_EQ(program_for(platform, c.option)->update(), 64) << platform.console();

    ASSERT_TRUE(read.has_value()) << text.said;
    EXPECT_EQ(text.said, "");
    EXPECT_EQ(read->layout, c.layout);
    EXPECT_EQ(read->sum_amount, std::uint32_t{read->rom_size} * 4);
    EXPECT_EQ(read->sum_data, image::byte_sum(image, read->sum_amount));
    const auto packets = packets_sent(platform, ata::kSecondary);
    ASSERT_EQ(packets.size(), 3u);  // INQUIRY, the flash write, INQUIRY after the restart
    sim::Packet expected{};
    for (std::size_t w = 0; w < read->packet.size(); ++w) {
        expected[2 * w] = static_cast<std::uint8_t>(read->packet[w] & 0xFF);
        expected[2 * w + 1] = static_cast<std::uint8_t>(read->packet[w] >> 8);
    }
    EXPECT_EQ(packets[1], expected);
    EXPECT_EQ(read->packet[1], read->drive_name);
    EXPECT_EQ(read->packet[2], read->rom_size);
    EXPECT_EQ(read->packet[3], read->sum_data);
    EXPECT_EQ(read->packet[4], read->rom_version12);
    EXPECT_EQ(read->packet[5], read->rom_version34);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageReadAsTheUpdate,
                         ::testing::Values(ReadCase{"Std64K", Layout::Standard, image::kImage64K, nullptr},
                                           ReadCase{"Std128K", Layout::Standard, image::kImage128K, nullptr},
                                           ReadCase{"N64K", Layout::N, image::kImage64K, "/SMN"},
                                           ReadCase{"N128K", Layout::N, image::kImage128K, "/SMN"}),
                         CaseName());

// An image the steps refuse: no reading, and the updater's own message.
TEST(ImageReadAsTheUpdate, AMissingFileIsNoReading) {
    ImageDir dir;
    TextOnlyPlatform text("reading an image");
    NoRunObserver unwatched;
    EXPECT_EQ(program_for(text, unwatched)->read_image(), std::nullopt);
    EXPECT_EQ(text.said.substr(0, 25), " binary file open error.\n");
}

// Every option word of up to four characters over the letters that matter,
// in both cases: the position the medium reads from a word it holds is the
// one the command line selects from it.
TEST(PositionOfOption, IsTheCommandLinesReading) {
    const std::string letters = "/PSMNpsx";
    std::vector<std::string> words{""};
    for (std::size_t from = 0; from < words.size() && words[from].size() < 4; ++from) {
        for (const char letter : letters) words.push_back(words[from] + letter);
    }
    ASSERT_EQ(words.size(), 1u + 8 + 64 + 512 + 4096);
    for (const std::string& word : words) {
        const CommandSelection selection = select_from_command_line({"QX200.BIN", word});
        ASSERT_TRUE(selection.updates) << word;
        ASSERT_EQ(position_of_option(selection.option), selection.position) << word;
    }
}

}  // namespace
}  // namespace romburn::test
