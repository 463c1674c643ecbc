// The completion check after the transfer: one Status read after a select,
// compared as a whole byte; whole updates on a scripted drive for each row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_builder.h"
#include "support/image_dir.h"
#include "support/packet_drive.h"
#include "support/run_helpers.h"

namespace romburn {
namespace {

using test::in8;
using test::out8;
using test::PacketDrive;
using test::PortAccess;
using image::Layout;

constexpr const char* kNotCompleted = "Flash Rom write was not correctly completed.\n";

std::string run_prefix() {
    return test::kBanner + test::old_revision_line("1.00") + "Calculating!\nExecuting!\n";
}

class OtherFinalStatus : public ::testing::TestWithParam<std::uint8_t> {};

// Any value but 0x00, 0x40, 0x41 and 0x51: one message, 0xFF, and nothing
// more on the ports than the select and the one Status read.
TEST_P(OtherFinalStatus, ReportsIncompleteWriteWithoutSense) {
    test::ScriptedPlatform platform;
    auto program = test::program_for(platform);
    platform.script(0x177, {GetParam(), 0x40});

    EXPECT_EQ(test::run_end([&] { program->result_disp(); }), std::nullopt);
    EXPECT_EQ(platform.trace, (std::vector<PortAccess>{out8(0x176, 0xA0), in8(0x177, GetParam())}));
    EXPECT_EQ(platform.console, kNotCompleted);
    EXPECT_EQ(program->result, 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Values, OtherFinalStatus,
                         ::testing::Values(0x50, 0x01, 0x48, 0x58, 0x80, 0xC0, 0x42, 0x11, 0x61, 0x51 | 0x08));

// The device select before the read follows the device letter.
TEST(FinalStatus, SlaveIsSelectedBeforeTheRead) {
    test::ScriptedPlatform platform;
    auto program = test::program_for(platform, "/PS");
    platform.script(0x1F7, {0x50});
    program->result_disp();
    EXPECT_EQ(platform.trace, (std::vector<PortAccess>{out8(0x1F6, 0xB0), in8(0x1F7, 0x50)}));
}

struct UpdateCase {
    const char* name;
    Layout layout;
    std::uint8_t size_high;  // 0x40: 64 KB, 0x80: 128 KB
    std::uint8_t final_status;
    std::uint32_t blocks_asked;
    int exit_status;
    std::string report;
    std::size_t packets;  // INQUIRY, 0xC7, then INQUIRY or REQUEST SENSE when the row sends one
};

class WholeUpdate : public ::testing::TestWithParam<UpdateCase> {};

const std::string kSenseDump = test::kSenseDumpHead + "7000 0500 0000 000a 0000 0000 2400 0000 0000 \n";
const std::string kComplete = "Result F/W Version =  2.00\nFlash Rom Write complete!!\n\n\n";

TEST_P(WholeUpdate, EndsWithTheRowsReportAndStatus) {
    const UpdateCase& c = GetParam();
    test::ImageDir dir;
    image::ImageFields fields;
    fields.rom_size = {0x00, c.size_high};
    const std::size_t bytes = c.size_high == 0x80 ? 131072 : 65536;
    const auto image = tools::build_image(bytes, c.layout, fields, 9);
    dir.write(test::kImageName, image);
    test::ScriptedPlatform platform;
    test::DriveScript script;
    script.final_status = c.final_status;
    script.blocks_asked = c.blocks_asked;
    PacketDrive drive(platform, script);
    auto program = test::program_for(platform, c.layout == Layout::N ? "/SMN" : nullptr);

    EXPECT_EQ(program->update(), c.exit_status);
    EXPECT_EQ(platform.console, run_prefix() + c.report);
    EXPECT_EQ(platform.diagnostics, "");
    ASSERT_EQ(drive.packets.size(), c.packets);
    EXPECT_EQ(drive.packets[0][0], 0x0012);
    EXPECT_EQ(drive.packets[1][0], 0x00C7);
    if (c.packets == 3) {
        const bool sense = c.exit_status == 0x41 || c.exit_status == 0x51;
        EXPECT_EQ(drive.packets[2], sense ? (std::array<std::uint16_t, 6>{0x0003, 0, 0x00FF, 0, 0x0010, 0})
                                          : (std::array<std::uint16_t, 6>{0x0012, 0, 0x00FF, 0, 0x0010, 0}));
    }
    const std::size_t sent = std::min<std::size_t>(bytes, std::size_t{c.blocks_asked} * 4096);
    EXPECT_EQ(drive.received, std::vector<std::uint8_t>(image.begin(), image.begin() + static_cast<long>(sent)));
    // Device Control gets the interrupt mask once, after the image steps.
    std::size_t control_writes = 0;
    for (const auto& access : platform.trace) {
        if (access.kind == PortAccess::Kind::Out8 && access.port == PacketDrive::kControl) {
            EXPECT_EQ(access.value, 0x0Au);
            ++control_writes;
        }
    }
    EXPECT_EQ(control_writes, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WholeUpdate,
    ::testing::Values(
        UpdateCase{"Standard64K", Layout::Standard, 0x40, 0x40, 16, 64, kComplete, 3},
        UpdateCase{"Standard128K", Layout::Standard, 0x80, 0x40, 32, 64, kComplete, 3},
        UpdateCase{"N64K", Layout::N, 0x40, 0x40, 16, 64, kComplete, 3},
        UpdateCase{"N128K", Layout::N, 0x80, 0x40, 32, 64, kComplete, 3},
        UpdateCase{"StatusZeroIsSuccess", Layout::Standard, 0x40, 0x00, 16, 64, kComplete, 3},
        UpdateCase{"Status41", Layout::Standard, 0x40, 0x41, 16, 65, "Flash Rom Write 41h ERR!!\n" + kSenseDump, 3},
        UpdateCase{"Status51", Layout::N, 0x80, 0x51, 32, 81, "Flash Rom Write 51h ERR!!\n" + kSenseDump, 3},
        UpdateCase{"Status50", Layout::Standard, 0x40, 0x50, 16, 255, kNotCompleted, 2},
        UpdateCase{"Status01", Layout::Standard, 0x40, 0x01, 16, 255, kNotCompleted, 2},
        UpdateCase{"Status48", Layout::Standard, 0x40, 0x48, 16, 255, kNotCompleted, 2},
        // A drive that asks for a 17th block of a 64 KB image gets none and still shows DRQ.
        UpdateCase{"DriveAsksMoreThanImage", Layout::Standard, 0x40, 0x40, 17, 255, kNotCompleted, 2}),
    [](const ::testing::TestParamInfo<UpdateCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace romburn
