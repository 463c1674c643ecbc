// Whole updates on the simulated PC: the update that ends with 64 and the
// image in the drive's flash, in both layouts and sizes and at every drive
// position, with its exact transcript; and the runs under the drive's faults
// that end before the completion check or change what the revision lines show.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using image::Layout;
using sim::AtapiDrive;
using sim::Fault;
using sim::Position;
using test::PrintTo;

// ---- the update that completes

struct CompletedCase {
    const char* name;
    Layout layout;
    std::size_t bytes;
    Position at;
    const char* option;  // nullptr: none
};

class CompletedUpdate : public ::testing::TestWithParam<CompletedCase> {};

TEST_P(CompletedUpdate, EndsWith64AndTheFlashHoldsTheImage) {
    const CompletedCase& c = GetParam();
    ImageDir dir;
    image::ImageFields fields = fields_for(c.bytes, "2.31");
    fields.rom_size[0] = 0x5A;  // the low byte of the ROM size word does not count
    const auto image = tools::build_image(c.bytes, c.layout, fields, 33);
    dir.write(kImageName, image);
    const auto rom = tools::build_image(c.bytes, c.layout, fields_for(c.bytes, "1.00"), 21);
    sim::SimPlatform platform(drive_setup(rom, c.layout, Fault::None, c.at));
    auto program = program_for(platform, c.option);

    EXPECT_EQ(program->update(), 64);

    EXPECT_EQ(platform.console(), console_to_executing("1.00") + completion_report("2.31"));
    EXPECT_EQ(platform.diagnostics(), with_name("romburn-sim", final_status_note(ata::kStatusReady)));
    EXPECT_TRUE(platform.drive().flash_programmed());
    EXPECT_EQ(platform.drive().flash(), image);
    EXPECT_EQ(platform.drive().flash_write_packets(), 1u);
    const ata::Channel& channel = sim::channel_of(c.at);
    EXPECT_EQ(opcodes_sent(platform, channel),
              (std::vector<std::uint8_t>{ata::kOpInquiry, ata::kOpFlashWrite, ata::kOpInquiry}));
    // The image goes out in file order from its first byte.
    EXPECT_EQ(image_sent(platform, channel), image);
    EXPECT_EQ(control_writes(platform, channel), std::vector<std::uint8_t>{ata::kControlMaskInterrupt});
    // Only the drive's own channel is touched.
    for (const auto& access : ports_of(platform)) EXPECT_TRUE(channel.owns(access.port)) << describe(access);
    EXPECT_TRUE(platform.bus_violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Images, CompletedUpdate,
    ::testing::Values(
        CompletedCase{"Std64KSecondaryMaster", Layout::Standard, image::kImage64K, Position::SecondaryMaster, nullptr},
        CompletedCase{"Std128KSecondaryMaster", Layout::Standard, image::kImage128K, Position::SecondaryMaster,
                      nullptr},
        CompletedCase{"N64KSecondaryMaster", Layout::N, image::kImage64K, Position::SecondaryMaster, "/SMN"},
        CompletedCase{"N128KSecondaryMaster", Layout::N, image::kImage128K, Position::SecondaryMaster, "/SMN"},
        CompletedCase{"Std64KPrimaryMaster", Layout::Standard, image::kImage64K, Position::PrimaryMaster, "/PM"},
        CompletedCase{"N64KPrimarySlave", Layout::N, image::kImage64K, Position::PrimarySlave, "/PSN"},
        CompletedCase{"Std128KSecondarySlave", Layout::Standard, image::kImage128K, Position::SecondarySlave, "/SS"}),
    CaseName());

// ---- runs under a fault that the completion check does not decide

bool after_flash_packet(const AtapiDrive& drive) { return drive.flash_write_packets() > 0; }
bool after_programming(const AtapiDrive& drive) { return drive.flash_programmed(); }

const std::string kSuccessNote = with_name("romburn-sim", final_status_note(ata::kStatusReady));

// The note of a key that ended the run after the flash-write packet went out.
std::string key_note(const std::string& waiting_for) {
    return with_name("romburn-sim", key_abort_note(waiting_for, true));
}

struct FaultRun {
    const char* name;
    Fault fault;
    int status;
    bool programmed;
    std::string console;
    std::string diagnostics;
    // Press a key once the drive has reached this point (null: never).
    bool (*key_when)(const AtapiDrive&);
};

class UpdateUnderFault : public ::testing::TestWithParam<FaultRun> {};

TEST_P(UpdateUnderFault, EndsAsTheDriveLetsIt) {
    const FaultRun& c = GetParam();
    ImageDir dir;
    const auto image = tools::build_image(image::kImage64K, Layout::Standard, fields_for(image::kImage64K, "2.22"), 9);
    dir.write(kImageName, image);
    const auto rom = tools::build_image(image::kImage64K, Layout::Standard, fields_for(image::kImage64K, "1.11"), 5);
    sim::SimPlatform platform(drive_setup(rom, Layout::Standard, c.fault));
    platform.set_trace_limit(0);
    if (c.key_when != nullptr) platform.set_key_source([&platform, &c] { return c.key_when(platform.drive()); });
    auto program = program_for(platform);

    EXPECT_EQ(program->update(), c.status);

    EXPECT_EQ(platform.console(), c.console);
    EXPECT_EQ(platform.diagnostics(), c.diagnostics);
    EXPECT_EQ(platform.drive().flash_programmed(), c.programmed);
    EXPECT_EQ(platform.drive().flash(), c.programmed ? image : rom);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateUnderFault,
    ::testing::Values(
        // 35 bytes of INQUIRY data: the fourth revision character is the pad byte.
        // The revision "2.2" does not confirm the image's "2.22": the note says so.
        FaultRun{"InquiryOddCount", Fault::InquiryOddCount, 64, true,
                 console_to_executing("1.1") + completion_report("2.2"),
                 with_name("romburn-sim",
                           "the drive ended the write with status 40h and restarted, but it reports version 2.2, not "
                           "the image's 2.22: its firmware is not known to be the new one: keep the drive powered "
                           "and run the update again with the same image.\n"),
                 nullptr},
        FaultRun{"InquiryMultiBlock", Fault::InquiryMultiBlock, 64, true,
                 console_to_executing("1.11") + completion_report("2.22"), kSuccessNote, nullptr},
        FaultRun{"BusyAfterPacketUntilKey", Fault::BusyAfterPacket, 0, false, console_to_executing("1.11"),
                 key_note("the drive to take the flash-write command and ask for the image"), after_flash_packet},
        FaultRun{"NoRestartSignatureUntilKey", Fault::NoRestartSignature, 0, true, console_to_executing("1.11"),
                 // The flash is programmed while the drive is still busy with the last block.
                 key_note("the drive to take image block 16 of 16"), after_programming},
        FaultRun{"NoPacketDrq", Fault::NoPacketDrq, 0, false, kBanner + "Old ",
                 // The console line is open after "Old ": the notes begin on a line of their own.
                 "\nromburn-sim: still waiting for the drive's answer to INQUIRY; a key ends the wait and the run.\n"
                 "romburn-sim: The drive did not raise DRQ within 10 seconds; the run was stopped.\n",
                 nullptr}),
    CaseName());

// A drive that shows BSY after its first block of INQUIRY data ends the
// data-in phase there: the revision bytes are whatever data1 held, nothing
// before the first INQUIRY and the loaded image before the second.
TEST(UpdateUnderFault, BusyBetweenInquiryBlocksShowsWhatData1Held) {
    ImageDir dir;
    const auto image = tools::build_image(image::kImage64K, Layout::Standard, fields_for(image::kImage64K, "2.22"), 9);
    dir.write(kImageName, image);
    const auto rom = tools::build_image(image::kImage64K, Layout::Standard, fields_for(image::kImage64K, "1.11"), 5);
    sim::SimPlatform platform(drive_setup(rom, Layout::Standard, Fault::InquiryBusyBetweenBlocks));
    platform.set_trace_limit(0);
    auto program = program_for(platform);

    EXPECT_EQ(program->update(), 64);

    std::string loaded;
    for (std::size_t k = 32; k < 36 && image[k] != 0; ++k) loaded += static_cast<char>(image[k]);
    EXPECT_EQ(platform.console(), console_to_executing("") + completion_report(loaded));
    EXPECT_EQ(platform.drive().flash(), image);
}

}  // namespace
}  // namespace romburn::test
