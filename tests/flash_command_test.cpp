// The flash-write packet (operation code 0xC7): its six words on the Data
// register, the register sequence around it, and the Error register check.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "image_builder.h"
#include "support/image_dir.h"
#include "support/registers.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using image::Layout;
using test::PrintTo;

using namespace secondary;  // the drive at its default position

// Packet issue with the byte count limit 0xEB14, DRQ wait, six words, then
// the busy wait and one Error read; no Drive/Head write of its own. The
// Error values and their warning are the error check's (device waits).
TEST(FlashWriteCommand, IssuesPacketThenBusyWaitThenReadsErrorOnce) {
    ScriptedPlatform platform;
    auto program = program_for(platform);
    RomburnTestView view = run_state(program);
    view.drive_name = 0x5851;
    view.rom_size = 0x4000;
    view.sum_data = 0xBEEF;
    view.rom_version12 = 0x2E32;
    view.rom_version34 = 0x3030;
    platform.script(kStatus, {ata::kStatusReadySeekDrq, ata::kStatusReadySeek});
    platform.script(kError, {ata::kErrorBit0});
    // Passes of the short delay made by the time of each Status read.
    std::vector<std::uint32_t> delay_at_status;
    platform.on_read = [&](std::uint16_t port, std::uint16_t&) {
        if (port == kStatus) delay_at_status.push_back(view.short_delay_passes);
        return false;
    };

    EXPECT_EQ(run_end([&] { view.write_flash_cdb(); }), std::nullopt);
    // The delay runs after the last packet word and before the busy wait.
    EXPECT_EQ(delay_at_status, (std::vector<std::uint32_t>{0, 1787}));

    const std::vector<trace::Event> expected{out8(kError, ata::kFeaturesPio),
                                             out8(kCountLow, ata::kByteCountLimitLow),
                                             out8(kCountHigh, ata::kByteCountLimitHigh),
                                             out8(kStatus, ata::kCmdPacket),
                                             in8(kStatus, ata::kStatusReadySeekDrq),
                                             out16(kData, 0x00C7),
                                             out16(kData, 0x5851),
                                             out16(kData, 0x4000),
                                             out16(kData, 0xBEEF),
                                             out16(kData, 0x2E32),
                                             out16(kData, 0x3030),
                                             in8(kStatus, ata::kStatusReadySeek),
                                             in8(kError, ata::kErrorBit0)};
    EXPECT_EQ(platform.trace, expected);
    EXPECT_EQ(platform.console, "Gee! Err! Please,retry! \n");
    EXPECT_EQ(view.result, ata::kErrorBit0);
}

// A drive that stays busy after the packet: a waiting key ends the run with
// status 0 before the Error register is read, and nothing is printed.
TEST(FlashWriteCommandKey, KeyDuringBusyWaitAfterPacketEndsWithZero) {
    ScriptedPlatform platform;
    auto program = program_for(platform);
    platform.script(kStatus, {ata::kStatusReadySeekDrq, ata::kStatusBusy});
    platform.press_key_after(0);

    EXPECT_EQ(run_end([&] { run_state(program).write_flash_cdb(); }), 0);
    EXPECT_EQ(run_state(program).result, 0);
    EXPECT_EQ(platform.console, "");
    const auto ports = platform.ports();
    ASSERT_GE(ports.size(), 3u);
    const std::vector<trace::Event> tail(ports.end() - 3, ports.end());
    EXPECT_EQ(tail, (std::vector<trace::Event>{in8(kStatus, ata::kStatusBusy), out8(kDriveHead, ata::kSelectMaster),
                                               in8(kStatus, ata::kStatusBusy)}));
    for (const auto& access : ports) {
        EXPECT_FALSE(access.kind == trace::Kind::In8 && access.port == kError) << "Error register read";
    }
}

// A version that cannot be read leaves the last two words zero.
TEST(FlashWritePacket, UnreadableVersionSendsZeroVersionWords) {
    ImageDir dir;
    image::ImageFields fields;
    fields.drive_code = {0x41, 0x42};
    fields.rom_size = {0x00, 0x37};
    dir.write(kImageName, tools::build_image(57332, Layout::N, fields));
    ScriptedPlatform platform;
    auto program = program_for(platform, "/SMN");
    RomburnTestView view = run_state(program);
    view.file_open1();
    view.get_drv_name();
    view.get_type_size();
    view.cal_sum_data();
    view.get_version();
    platform.script(kStatus, {ata::kStatusReadySeekDrq, ata::kStatusReadySeek});

    view.write_flash_cdb();

    std::vector<std::uint16_t> words;
    for (const auto& access : platform.trace) {
        if (access.kind == trace::Kind::Out16) words.push_back(static_cast<std::uint16_t>(access.value));
    }
    EXPECT_EQ(words, (std::vector<std::uint16_t>{0x00C7, 0x4241, 0x3700, view.sum_data, 0x0000, 0x0000}));
    EXPECT_EQ(platform.console, "Invalid parameter(rom version) in CDB.\n");
}

struct PacketCase {
    const char* name;
    Layout layout;
    std::array<std::uint8_t, 2> rom_size;
    std::size_t file_bytes;
    bool taken;  // the drive's own drive code and flash size: it programs the image
};

class FlashWritePacketFromImage : public ::testing::TestWithParam<PacketCase> {};

// As the drive receives it: drive code and version in file order, ROM size
// low byte 0, byte sum low byte first. A drive with that drive code and
// flash size takes the packet and programs the image.
TEST_P(FlashWritePacketFromImage, DriveReceivesFieldsInFileOrder) {
    const PacketCase& c = GetParam();
    ImageDir dir;
    image::ImageFields fields;
    fields.drive_code = {0x51, 0xA8};
    fields.rom_size = c.rom_size;
    fields.version = {0x31, 0x2E, 0x9A, 0x33};
    const auto image = tools::build_image(c.file_bytes, c.layout, fields, 3);
    dir.write(kImageName, image);
    image::ImageFields drive_fields = fields;
    drive_fields.version = {'1', '.', '0', '0'};
    sim::SimPlatform platform(drive_setup(tools::build_image(c.file_bytes, c.layout, drive_fields, 5), c.layout));
    auto program = program_for(platform, c.layout == Layout::N ? "/SMN" : nullptr);

    program->update();

    const auto packets = packets_sent(platform, ata::kSecondary);
    ASSERT_GE(packets.size(), 2u) << platform.console();
    const std::uint16_t sum = image::byte_sum(image, static_cast<std::size_t>(c.rom_size[1]) << 10);
    const sim::Packet expected{ata::kOpFlashWrite,
                               0x00,
                               0x51,
                               0xA8,
                               0x00,
                               c.rom_size[1],
                               static_cast<std::uint8_t>(sum & 0xFF),
                               static_cast<std::uint8_t>(sum >> 8),
                               0x31,
                               0x2E,
                               0x9A,
                               0x33};
    EXPECT_EQ(packets[1], expected);
    EXPECT_EQ(platform.drive().flash_write_packets(), 1u);
    EXPECT_EQ(platform.drive().flash_programmed(), c.taken);
}

INSTANTIATE_TEST_SUITE_P(Images, FlashWritePacketFromImage,
                         ::testing::Values(PacketCase{"Standard64K", Layout::Standard, {0xFF, 0x40}, 65536, true},
                                           PacketCase{"Standard128K", Layout::Standard, {0x12, 0x80}, 131072, true},
                                           PacketCase{"N64K", Layout::N, {0x3C, 0x40}, 65536, true},
                                           // ROM size 0x0100 announces 1 KB: the 64 KB drive refuses it.
                                           PacketCase{"NRomSize0100", Layout::N, {0x01, 0x01}, 65536, false}),
                         CaseName());

// Error bit 0 after the packet is reported and the update goes on: on a
// drive that refused the packet, a busy wait, the data-out loop's Status
// read (no DRQ: no block), a busy wait and the completion check follow the
// Error read, then REQUEST SENSE.
TEST(FlashWriteCommandError, ErrorBitZeroIsReportedAndTheUpdateGoesOn) {
    ImageDir dir;
    dir.write(kImageName, tools::build_image(image::kImage64K, Layout::Standard, fields_for(image::kImage64K, "2.00")));
    sim::SimPlatform platform(drive_setup(sim::builtin_rom(), Layout::Standard, sim::Fault::RefusePacket));
    auto program = program_for(platform);

    EXPECT_EQ(program->update(), kExitWriteError51);

    EXPECT_TRUE(platform.console().starts_with(console_to_executing("1.00") + "Gee! Err! Please,retry! \n"))
        << platform.console();
    const auto ports = ports_of(platform);
    const std::uint8_t refused = (sim::kSenseIllegalRequest << 4) | ata::kErrorBit0;
    const auto error_read = std::find(ports.begin(), ports.end(), in8(kError, refused));
    ASSERT_NE(error_read, ports.end());
    const std::vector<trace::Event> after_error{in8(kError, refused),
                                                in8(kStatus, ata::kStatusReadySeekErr),  // busy wait
                                                in8(kStatus, ata::kStatusReadySeekErr),  // data-out loop: no DRQ
                                                in8(kStatus, ata::kStatusReadySeekErr),  // busy wait
                                                out8(kDriveHead, ata::kSelectMaster),
                                                in8(kStatus, ata::kStatusReadySeekErr),  // completion check
                                                out8(kDriveHead, ata::kSelectMaster),
                                                out8(kError, ata::kFeaturesPio),  // REQUEST SENSE
                                                out8(kCountLow, ata::kByteCountLimitLow),
                                                out8(kCountHigh, ata::kByteCountLimitHigh),
                                                out8(kStatus, ata::kCmdPacket)};
    ASSERT_GE(static_cast<std::size_t>(ports.end() - error_read), after_error.size());
    EXPECT_EQ(std::vector<trace::Event>(error_read, error_read + static_cast<long>(after_error.size())), after_error);
    EXPECT_TRUE(image_sent(platform, ata::kSecondary).empty());
}

// Error bit 0 does not keep the image from a drive that asks for it: the
// flash-write command, the busy wait and the data-out loop in the order of
// a run send all of data1.
TEST(FlashWriteCommandError, ErrorBitZeroLeavesTheBlocksToTheDrive) {
    ScriptedPlatform platform;
    auto program = program_for(platform);
    RomburnTestView view = run_state(program);
    view.rom_size = 0x4000;
    const auto image = tools::build_image(image::kImage64K, Layout::Standard, {}, 5);
    std::copy(image.begin(), image.end(), view.data1.begin());
    // Packet DRQ, the busy wait after it, the busy wait before the data-out,
    // then sixteen data requests and the end.
    std::vector<std::uint16_t> status{ata::kStatusReadySeekDrq, ata::kStatusReadySeek};
    status.insert(status.end(), 17, ata::kStatusReadySeekDrq);
    status.push_back(ata::kStatusReady);
    platform.script(kStatus, status);
    platform.script(kError, {ata::kErrorBit0});
    platform.script(kReason, {sim::kReasonDataOut});

    EXPECT_EQ(run_end([&] {
                  view.write_flash_cdb();
                  view.busy_st_chk();
                  view.data_write();
              }),
              std::nullopt);

    EXPECT_EQ(platform.console, "Gee! Err! Please,retry! \n");
    std::vector<std::uint8_t> sent;
    for (const auto& access : platform.trace) {
        if (access.kind != trace::Kind::Out16) continue;
        sent.push_back(static_cast<std::uint8_t>(access.value & 0xFF));
        sent.push_back(static_cast<std::uint8_t>(access.value >> 8));
    }
    ASSERT_EQ(sent.size(), sim::kPacketBytes + image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), sent.begin() + sim::kPacketBytes));
}

}  // namespace
}  // namespace romburn::test
