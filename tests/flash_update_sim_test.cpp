// Whole runs on the simulated PC: the exact transcript of an update in both
// image layouts and sizes, the image-step failures that leave the drive's
// flash as it was, and the completion rows the drive's faults lead to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/romburn.h"
#include "image_builder.h"
#include "sim/sim_platform.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"

namespace romburn {
namespace {

using sim::Access;
using sim::Fault;
using sim::SimPlatform;
using sim::SimSetup;
using image::Layout;

using test::kBanner;
// The tests write the image under this name and run_on passes the same name on the command line,
// so the two must stay equal.
constexpr const char* kName = "FLASH.BIN";

// What a test keeps of one run. The status starts at -1, a value that none of the rows expects.
struct SimRun {
    int status = -1;
    std::string console;
    // True once any byte has been written to port 0x376.
    bool control_written = false;
};

// The drive's present flash: drive code "QX", revision "1.00".
std::vector<std::uint8_t> old_rom(std::size_t bytes, Layout layout) {
    image::ImageFields fields;
    // The second byte follows the size: 0x80 for 131072 bytes, 0x40 for any other count.
    fields.rom_size = {0x00, bytes == 131072 ? std::uint8_t{0x80} : std::uint8_t{0x40}};
    fields.version = {'1', '.', '0', '0'};
    return tools::build_image(bytes, layout, fields, 21);
}

// Takes the ROM by value and moves it into the setup, so a caller that passes a named vector still
// has its own copy to compare the flash with afterwards.
SimSetup setup_for(std::vector<std::uint8_t> rom, Layout layout, Fault fault = Fault::None) {
    SimSetup setup;
    setup.drive.rom = std::move(rom);
    setup.drive.layout = layout;
    setup.drive.fault = fault;
    // 1'100'000'000 ns is 1.1 s.
    setup.drive.timing.restart_ns = 1'100'000'000;
    return setup;
}

// Goes in through run() with a command line, so option parsing is covered too. The platform stays
// with the caller, which inspects the drive after the program object is gone.
SimRun run_on(SimPlatform& platform, Layout layout) {
    auto program = std::make_unique<Romburn>(platform);
    std::vector<const char*> argv{"romburn", kName};
    // The N layout has to be named by an option, which makes argc 3; a Standard image runs with
    // argc 2.
    if (layout == Layout::N) argv.push_back("/SMN");
    SimRun run;
    run.status = program->run(static_cast<int>(argv.size()), argv.data());
    run.console = platform.console();
    // The trace is searched after the run, and one matching write anywhere in it sets the flag for
    // good.
    for (const auto& access : platform.trace()) {
        if (access.kind == Access::Kind::Out8 && access.port == 0x376) run.control_written = true;
    }
    return run;
}

struct UpdateCase {
    const char* name;
    Layout layout;
    std::size_t bytes;
};

class SimFlashUpdate : public ::testing::TestWithParam<UpdateCase> {};

// The drive starts with revision 1.00 and the file holds 2.31, so the two version lines show that
// the second was read after the new image took effect.
TEST_P(SimFlashUpdate, PrintsTheWholeTranscriptEndsWith64AndFlashEqualsImage) {
    const UpdateCase& c = GetParam();
    test::ImageDir dir;
    image::ImageFields fields;
    // The first byte is 0x5A here but 0x00 in the old ROM, while the second byte still gives the
    // size: 0x80 for 128 KB, 0x40 for 64 KB.
    fields.rom_size = {0x5A, c.bytes == 131072 ? std::uint8_t{0x80} : std::uint8_t{0x40}};
    fields.version = {'2', '.', '3', '1'};
    const auto image = tools::build_image(c.bytes, c.layout, fields, 33);
    dir.write(kName, image);
    SimPlatform platform(setup_for(old_rom(c.bytes, c.layout), c.layout));

    const SimRun run = run_on(platform, c.layout);

    // 64 is 0x40, the exit status of a completed update.
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.console, std::string(kBanner) +
                               "Old F/W Version =  1.00\n"
                               "Calculating!\n"
                               "Executing!\n"
                               "Result F/W Version =  2.31\n"
                               "Flash Rom Write complete!!\n"
                               "\n\n");
    EXPECT_EQ(platform.diagnostics(), "");
    EXPECT_EQ(platform.drive().flash(), image);
    // Equal flash alone would not reveal a second write of the same image, so the packets are
    // counted as well.
    EXPECT_EQ(platform.drive().flash_write_packets(), 1u);
    EXPECT_TRUE(platform.bus_violations().empty());
}

// Both layouts at both sizes. The names become part of the gtest names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Images, SimFlashUpdate,
                         ::testing::Values(UpdateCase{"Standard64K", Layout::Standard, 65536},
                                           UpdateCase{"Standard128K", Layout::Standard, 131072},
                                           UpdateCase{"N64K", Layout::N, 65536},
                                           UpdateCase{"N128K", Layout::N, 131072}),
                         [](const ::testing::TestParamInfo<UpdateCase>& p) { return std::string(p.param.name); });

struct ImageFailure {
    const char* name;
    Layout layout;
    std::size_t file_bytes;  // 0: no file at all
    // Second byte of the image's ROM size field; it has no effect in the row without a file.
    std::uint8_t size_high;
    // Everything printed after "Calculating!", which can be more than one message.
    const char* messages;
};

class SimImageFailure : public ::testing::TestWithParam<ImageFailure> {};

// The expected text has no "Executing!" line, so the run must stop before the flash-write step.
// The packet counts, the port flag and the flash contents check the same thing from the drive's
// side.
TEST_P(SimImageFailure, EndsWithZeroAndLeavesTheFlashAsItWas) {
    const ImageFailure& c = GetParam();
    test::ImageDir dir;
    if (c.file_bytes != 0) {
        image::ImageFields fields;
        fields.rom_size = {0x00, c.size_high};
        dir.write(kName, tools::build_image(c.file_bytes, c.layout, fields, 4));
    }
    // The drive holds a 64 KB ROM in every row, whatever the length of the file.
    const auto rom = old_rom(65536, c.layout);
    SimPlatform platform(setup_for(rom, c.layout));

    const SimRun run = run_on(platform, c.layout);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, std::string(kBanner) + "Old F/W Version =  1.00\nCalculating!\n" + c.messages);
    EXPECT_EQ(platform.drive().flash_write_packets(), 0u);
    EXPECT_EQ(platform.drive().packets_received(), 1u);  // INQUIRY only
    EXPECT_FALSE(run.control_written);
    EXPECT_EQ(platform.drive().flash(), rom);
}

// The lengths sit just below or around the points where the outcome changes: 65535, 131071 and
// 196607 are each one byte short of a multiple of 65536. The message also depends on the size
// byte: 65535 bytes give the sum check message with 0x40 but the data read error with 0x00. In
// N57331 the version message does not end the run, and the read error follows it.
INSTANTIATE_TEST_SUITE_P(
    Rows, SimImageFailure,
    ::testing::Values(
        ImageFailure{"NoFile", Layout::Standard, 0, 0x40, " binary file open error.\n"},
        ImageFailure{"Std65485", Layout::Standard, 65485, 0x40, "Different type drive.\n"},
        ImageFailure{"Std65535RomSize4000", Layout::Standard, 65535, 0x40, "Invalid parameter(sum check) in CDB.\n"},
        ImageFailure{"Std65535RomSize0", Layout::Standard, 65535, 0x00, "first 64Kbyte data read error. \n"},
        ImageFailure{"Std131071RomSize8000", Layout::Standard, 131071, 0x80, "Invalid parameter(sum check) in CDB.\n"},
        ImageFailure{"Std196607RomSizeC000", Layout::Standard, 196607, 0xC0, "Invalid parameter(sum check) in CDB.\n"},
        ImageFailure{"N57327", Layout::N, 57327, 0x37, "Different type drive.\n"},
        ImageFailure{"N57329", Layout::N, 57329, 0x37, "Invalid parameter(rom size) in CDB.\n"},
        ImageFailure{"N57331", Layout::N, 57331, 0x37,
                     "Invalid parameter(rom version) in CDB.\nfirst 64Kbyte data read error. \n"}),
    [](const ::testing::TestParamInfo<ImageFailure>& p) { return std::string(p.param.name); });

// Text that comes before the dump line in the 41h and 51h reports.
const std::string& kSenseHead = test::kSenseDumpHead;

struct CompletionCase {
    const char* name;
    Fault fault;
    // Compared with the "QX" of the drive's present flash; another code makes the drive refuse the
    // image without any fault being set.
    std::array<std::uint8_t, 2> image_drive_code;
    int status;
    std::string report;  // after "Executing!\n"
    // Kept apart from the status because 255 occurs both with the new image in flash (Status50)
    // and with the old one (OverAsk).
    bool programmed;
};

class SimCompletion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(SimCompletion, ReportsTheFinalStatusAsTheDriveShowsIt) {
    const CompletionCase& c = GetParam();
    test::ImageDir dir;
    image::ImageFields fields;
    fields.drive_code = c.image_drive_code;
    fields.version = {'3', '.', '0', '2'};
    const auto image = tools::build_image(65536, Layout::Standard, fields, 8);
    dir.write(kName, image);
    const auto rom = old_rom(65536, Layout::Standard);
    SimPlatform platform(setup_for(rom, Layout::Standard, c.fault));

    const SimRun run = run_on(platform, Layout::Standard);

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.console,
              std::string(kBanner) + "Old F/W Version =  1.00\nCalculating!\nExecuting!\n" + c.report);
    EXPECT_EQ(platform.drive().flash(), c.programmed ? image : rom);
}

// The error rows end with the drive's status byte in decimal: 41h is 65 and 51h is 81. Status00
// still ends with 64, and the other values with 255. In the dumps, byte 2 is the sense key and
// byte 12 the additional code, so "7000 0400 ... 0c00" reads as key 4 with code 0Ch, a write
// error, and "7000 0500 ... 2400" as key 5 with code 24h, an invalid field in the packet.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimCompletion,
    ::testing::Values(
        CompletionCase{"StatusIdleIsSuccess", Fault::Status00, {'Q', 'X'}, 64,
                       "Result F/W Version =  3.02\nFlash Rom Write complete!!\n\n\n", true},
        CompletionCase{"WriteFails41", Fault::WriteFails, {'Q', 'X'}, 65,
                       "Flash Rom Write 41h ERR!!\n" + kSenseHead + "7000 0400 0000 000a 0000 0000 0c00 0000 0000 \n",
                       false},
        CompletionCase{"RefusedPacket51", Fault::RefusePacket, {'Q', 'X'}, 81,
                       "Gee! Err! Please,retry! \nFlash Rom Write 51h ERR!!\n" + kSenseHead +
                           "7000 0500 0000 000a 0000 0000 2400 0000 0000 \n",
                       false},
        CompletionCase{"OtherDriveCode51", Fault::None, {'Z', 'Y'}, 81,
                       "Gee! Err! Please,retry! \nFlash Rom Write 51h ERR!!\n" + kSenseHead +
                           "7000 0500 0000 000a 0000 0000 2400 0000 0000 \n",
                       false},
        CompletionCase{"SeekCompleteIsNotSuccess", Fault::Status50, {'Q', 'X'}, 255,
                       "Flash Rom write was not correctly completed.\n", true},
        CompletionCase{"DriveAsksPastImage", Fault::OverAsk, {'Q', 'X'}, 255,
                       "Flash Rom write was not correctly completed.\n", false}),
    [](const ::testing::TestParamInfo<CompletionCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace romburn
