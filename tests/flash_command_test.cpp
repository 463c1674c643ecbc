// The flash-write packet (operation code 0xC7): its six words on the Data
// register, the register sequence around it, and the Error register check.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "image_builder.h"
#include "support/image_dir.h"
#include "support/packet_drive.h"
#include "support/run_helpers.h"

namespace romburn {
namespace {

using test::in8;
using test::out16;
using test::out8;
using test::PacketDrive;
using test::PortAccess;
using image::Layout;

constexpr std::uint16_t kData = 0x170, kError = 0x171, kCountLow = 0x174, kCountHigh = 0x175, kDriveHead = 0x176,
                        kStatus = 0x177;

std::array<std::uint8_t, 12> packet_bytes(const std::array<std::uint16_t, 6>& words) {
    std::array<std::uint8_t, 12> bytes{};
    for (std::size_t k = 0; k < 6; ++k) {
        bytes[2 * k] = static_cast<std::uint8_t>(words[k] & 0xFF);
        bytes[2 * k + 1] = static_cast<std::uint8_t>(words[k] >> 8);
    }
    return bytes;
}

struct ErrorCase {
    std::uint8_t error;
    const char* console;
};

class FlashWriteCommand : public ::testing::TestWithParam<ErrorCase> {};

// Packet issue with the byte count limit 0xEB14, DRQ wait, six words, then
// the busy wait and one Error read; no Drive/Head write of its own.
TEST_P(FlashWriteCommand, IssuesPacketThenBusyWaitThenReadsErrorOnce) {
    test::ScriptedPlatform platform;
    auto program = test::program_for(platform);
    program->drive_name = 0x5851;
    program->rom_size = 0x4000;
    program->sum_data = 0xBEEF;
    program->rom_version12 = 0x2E32;
    program->rom_version34 = 0x3030;
    platform.script(kStatus, {0x58, 0x50});
    platform.script(kError, {GetParam().error});
    // Passes of the short delay made by the time of each Status read.
    std::vector<std::uint32_t> delay_at_status;
    platform.on_read = [&](std::uint16_t port, std::uint16_t&) {
        if (port == kStatus) delay_at_status.push_back(program->short_delay_passes);
        return false;
    };

    EXPECT_EQ(test::run_end([&] { program->write_flash_cdb(); }), std::nullopt);
    // The delay runs after the last packet word and before the busy wait.
    EXPECT_EQ(delay_at_status, (std::vector<std::uint32_t>{0, 1787}));

    const std::vector<PortAccess> expected{
        out8(kError, 0x00),    out8(kCountLow, 0x14), out8(kCountHigh, 0xEB), out8(kStatus, 0xA0),
        in8(kStatus, 0x58),    out16(kData, 0x00C7),  out16(kData, 0x5851),   out16(kData, 0x4000),
        out16(kData, 0xBEEF),  out16(kData, 0x2E32),  out16(kData, 0x3030),   in8(kStatus, 0x50),
        in8(kError, GetParam().error)};
    EXPECT_EQ(platform.trace, expected) << test::describe(platform.trace);
    EXPECT_EQ(platform.console, GetParam().console);
    EXPECT_EQ(program->result, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(ErrorRegister, FlashWriteCommand,
                         ::testing::Values(ErrorCase{0x00, ""}, ErrorCase{0x04, ""}, ErrorCase{0x50, ""},
                                           ErrorCase{0x01, "Gee! Err! Please,retry! \n"},
                                           ErrorCase{0x05, "Gee! Err! Please,retry! \n"},
                                           ErrorCase{0xFF, "Gee! Err! Please,retry! \n"}));

// A drive that stays busy after the packet: a waiting key ends the run with
// status 0 before the Error register is read, and nothing is printed.
TEST(FlashWriteCommandKey, KeyDuringBusyWaitAfterPacketEndsWithZero) {
    test::ScriptedPlatform platform;
    auto program = test::program_for(platform);
    platform.script(kStatus, {0x58, 0x80});
    platform.press_key_after(0);

    EXPECT_EQ(test::run_end([&] { program->write_flash_cdb(); }), 0);
    EXPECT_EQ(program->result, 0);
    EXPECT_EQ(platform.console, "");
    const auto ports = platform.ports();
    ASSERT_GE(ports.size(), 3u);
    const std::vector<PortAccess> tail(ports.end() - 3, ports.end());
    EXPECT_EQ(tail, (std::vector<PortAccess>{in8(kStatus, 0x80), out8(kDriveHead, 0xA0), in8(kStatus, 0x80)}));
    for (const auto& access : ports) {
        EXPECT_FALSE(access.kind == PortAccess::Kind::In8 && access.port == kError) << "Error register read";
    }
}

// A version that cannot be read leaves the last two words zero.
TEST(FlashWritePacket, UnreadableVersionSendsZeroVersionWords) {
    test::ImageDir dir;
    image::ImageFields fields;
    fields.drive_code = {0x41, 0x42};
    fields.rom_size = {0x00, 0x37};
    dir.write(test::kImageName, tools::build_image(57332, Layout::N, fields));
    test::ScriptedPlatform platform;
    auto program = test::program_for(platform, "/SMN");
    program->file_open1();
    program->get_drv_name();
    program->get_type_size();
    program->cal_sum_data();
    program->get_version();
    platform.script(kStatus, {0x58, 0x50});

    program->write_flash_cdb();

    std::vector<std::uint16_t> words;
    for (const auto& access : platform.trace) {
        if (access.kind == PortAccess::Kind::Out16) words.push_back(static_cast<std::uint16_t>(access.value));
    }
    EXPECT_EQ(words, (std::vector<std::uint16_t>{0x00C7, 0x4241, 0x3700, program->sum_data, 0x0000, 0x0000}));
    EXPECT_EQ(platform.console, "Invalid parameter(rom version) in CDB.\n");
}

struct PacketCase {
    const char* name;
    Layout layout;
    std::array<std::uint8_t, 2> rom_size;
    std::size_t file_bytes;
};

class FlashWritePacketFromImage : public ::testing::TestWithParam<PacketCase> {};

// As the drive receives it: drive code and version in file order, ROM size
// low byte 0, byte sum low byte first.
TEST_P(FlashWritePacketFromImage, DriveReceivesFieldsInFileOrder) {
    const PacketCase& c = GetParam();
    test::ImageDir dir;
    image::ImageFields fields;
    fields.drive_code = {0x51, 0xA8};
    fields.rom_size = c.rom_size;
    fields.version = {0x31, 0x2E, 0x9A, 0x33};
    const auto image = tools::build_image(c.file_bytes, c.layout, fields, 3);
    dir.write(test::kImageName, image);
    test::ScriptedPlatform platform;
    PacketDrive drive(platform, {});
    auto program = test::program_for(platform, c.layout == Layout::N ? "/SMN" : nullptr);

    program->update();

    ASSERT_GE(drive.packets.size(), 2u) << platform.console;
    const std::uint16_t sum = image::byte_sum(image, static_cast<std::size_t>(c.rom_size[1]) << 10);
    const std::array<std::uint8_t, 12> expected{0xC7, 0x00, 0x51, 0xA8, 0x00, c.rom_size[1],
                                                static_cast<std::uint8_t>(sum & 0xFF), static_cast<std::uint8_t>(sum >> 8),
                                                0x31, 0x2E, 0x9A, 0x33};
    EXPECT_EQ(packet_bytes(drive.packets[1]), expected);
}

INSTANTIATE_TEST_SUITE_P(Images, FlashWritePacketFromImage,
                         ::testing::Values(PacketCase{"Standard64K", Layout::Standard, {0xFF, 0x40}, 65536},
                                           PacketCase{"Standard128K", Layout::Standard, {0x12, 0x80}, 131072},
                                           PacketCase{"N64K", Layout::N, {0x3C, 0x40}, 65536},
                                           PacketCase{"NRomSize0100", Layout::N, {0x01, 0x01}, 65536}),
                         [](const ::testing::TestParamInfo<PacketCase>& p) { return std::string(p.param.name); });

// Error bit 0 after the packet is reported and the update goes on.
TEST(FlashWriteCommandError, ErrorBitZeroIsReportedAndTransferFollows) {
    test::ImageDir dir;
    const auto image = tools::build_image(65536, Layout::Standard, {});
    dir.write(test::kImageName, image);
    test::ScriptedPlatform platform;
    test::DriveScript script;
    script.error_after_packet = 0x01;
    PacketDrive drive(platform, script);
    auto program = test::program_for(platform);

    EXPECT_EQ(program->update(), 64);
    EXPECT_EQ(platform.console, std::string(test::kBanner) + test::old_revision_line("1.00") +
                                    "Calculating!\nExecuting!\nGee! Err! Please,retry! \n"
                                    "Result F/W Version =  2.00\nFlash Rom Write complete!!\n\n\n");
    EXPECT_EQ(drive.received, image);
}

}  // namespace
}  // namespace romburn
