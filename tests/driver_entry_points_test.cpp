// The core's entry points for the medium, the tools and the back ends,
// held against what the update itself does on the simulated PC: a probe
// of a position is the update's own reset and INQUIRY, access for access;
// an image read without a drive carries the fields and the flash-write
// packet the update sends; the position of an option word is the one the
// command line drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/ata.h"
#include "driver/command_selection.h"
#include "driver/drive_positions.h"
#include "driver/romburn.h"
#include "image_builder.h"
#include "no_ports/text_only_platform.h"
#include "support/image_dir.h"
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
