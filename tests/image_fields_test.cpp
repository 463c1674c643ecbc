// The image steps of a whole run on the simulated PC, at the file lengths
// where each field read, the byte sum or the load comes up short: the exact
// message, exit status 0, a drive that has seen nothing but the reset and
// INQUIRY, and its flash as it was; then the fields read step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_builder.h"
#include "support/image_dir.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using image::Layout;
using test::PrintTo;

constexpr const char* kDriveCode = "Different type drive.\n";
constexpr const char* kRomSize = "Invalid parameter(rom size) in CDB.\n";
constexpr const char* kRomVersion = "Invalid parameter(rom version) in CDB.\n";
constexpr const char* kSumCheck = "Invalid parameter(sum check) in CDB.\n";
constexpr const char* kFirstLoad = "first 64Kbyte data read error. \n";
constexpr const char* kOpenError = " binary file open error.\n";

struct RunOutcome {
    int status = -1;
    std::string console;
    std::string notes;  // standard error
    std::vector<trace::Event> trace;
    std::vector<std::uint8_t> opcodes;
    std::uint32_t flash_write_packets = 0;
    std::vector<std::uint8_t> control_writes;
    bool flash_as_it_was = false;
    bool stream_open = true;
};

// A whole run on a simulated drive in `layout` that passes the reset and
// INQUIRY; no image: no image file at all.
RunOutcome run_with(const std::vector<std::uint8_t>* image, Layout layout) {
    ImageDir dir;
    if (image != nullptr) dir.write(kImageName, *image);
    const auto rom = tools::build_image(image::kImage64K, layout, fields_for(image::kImage64K, "1.00"), 21);
    sim::SimPlatform platform(drive_setup(rom, layout));
    auto program = program_for(platform, layout == Layout::N ? "/SMN" : nullptr);
    RunOutcome outcome;
    outcome.status = program->update();
    outcome.console = platform.console();
    outcome.notes = platform.diagnostics();
    outcome.trace = platform.trace();
    outcome.opcodes = opcodes_sent(platform, ata::kSecondary);
    outcome.flash_write_packets = platform.drive().flash_write_packets();
    outcome.control_writes = control_writes(platform, ata::kSecondary);
    outcome.flash_as_it_was = platform.drive().flash() == rom;
    outcome.stream_open = run_state(program).p_bin_fil != nullptr;
    return outcome;
}

// The run without an image file ends before any image step reads anything;
// its port traffic is the reset and INQUIRY alone, ending in the busy wait
// after the reply.
TEST(ImageFileOpen, MissingFileEndsAfterInquiryWithOpenError) {
    for (const Layout layout : {Layout::Standard, Layout::N}) {
        SCOPED_TRACE(layout == Layout::N ? "N layout" : "standard layout");
        const RunOutcome outcome = run_with(nullptr, layout);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.console, console_to_calculating("1.00") + kOpenError);
        EXPECT_EQ(outcome.notes,
                  "romburn-sim: cannot open the image \"rom.bin\": No such file or directory;\n"
                  "romburn-sim: the drive's firmware was not touched.\n");
        EXPECT_EQ(outcome.opcodes, std::vector<std::uint8_t>{ata::kOpInquiry});
        EXPECT_EQ(outcome.flash_write_packets, 0u);
        EXPECT_TRUE(outcome.control_writes.empty());
        EXPECT_TRUE(outcome.flash_as_it_was);
        const auto ports = port_accesses(outcome.trace);
        ASSERT_FALSE(ports.empty());
        EXPECT_EQ(ports.back(), in8(ata::kSecondary.port(ata::kOffsetStatusCommand), ata::kStatusReadySeek));
    }
}

struct FailureCase {
    const char* name;
    Layout layout;
    std::size_t file_bytes;
    std::uint8_t rom_size_high;  // the second ROM size byte; the first is always 0x12
    std::string messages;
};

class ImageStepFailure : public ::testing::TestWithParam<FailureCase> {};

// Every failure prints its message, ends the run with 0 and leaves the
// traffic exactly as the run without an image file: no interrupt mask, no
// flash-write packet, no block, the flash as it was, and the image stream
// closed on the way out.
TEST_P(ImageStepFailure, EndsWithZeroAndSendsNothing) {
    const FailureCase& c = GetParam();
    image::ImageFields fields;
    fields.rom_size = {0x12, c.rom_size_high};
    const auto image = tools::build_image(c.file_bytes, c.layout, fields);

    const RunOutcome reference = run_with(nullptr, c.layout);
    const RunOutcome outcome = run_with(&image, c.layout);

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.console, console_to_calculating("1.00") + c.messages);
    // The note says how long the file is and that the drive was left alone.
    EXPECT_NE(outcome.notes.find("the image is " + std::to_string(c.file_bytes) + " bytes long"), std::string::npos)
        << outcome.notes;
    EXPECT_TRUE(outcome.notes.ends_with("the drive's firmware was not touched.\n")) << outcome.notes;
    EXPECT_EQ(outcome.trace, reference.trace);
    EXPECT_EQ(outcome.opcodes, std::vector<std::uint8_t>{ata::kOpInquiry});
    EXPECT_EQ(outcome.flash_write_packets, 0u);
    EXPECT_TRUE(outcome.flash_as_it_was);
    EXPECT_FALSE(outcome.stream_open);
}

const std::string kVersionThenLoad = std::string(kRomVersion) + kFirstLoad;

INSTANTIATE_TEST_SUITE_P(
    FileLengths, ImageStepFailure,
    ::testing::Values(
        // Standard layout: ROM size 0xFFC6, version 0xFFC8, drive code 0xFFCC, read drive code first.
        FailureCase{"Std65485DriveCodeOneByteShort", Layout::Standard, 65485, 0x40, kDriveCode},
        FailureCase{"Std65486RomSize0LoadShort", Layout::Standard, 65486, 0x00, kFirstLoad},
        FailureCase{"Std65486RomSize4000SumShort", Layout::Standard, 65486, 0x40, kSumCheck},
        FailureCase{"Std65486RomSize8000SumShort", Layout::Standard, 65486, 0x80, kSumCheck},
        FailureCase{"Std65534RomSize0SecondLoadReadShort", Layout::Standard, 65534, 0x00, kFirstLoad},
        FailureCase{"Std65535RomSize0", Layout::Standard, 65535, 0x00, kFirstLoad},
        FailureCase{"Std65535RomSize0100SumFitsLoadShort", Layout::Standard, 65535, 0x01, kFirstLoad},
        FailureCase{"Std65535RomSize4000SumShortAtLastByte", Layout::Standard, 65535, 0x40, kSumCheck},
        FailureCase{"Std65535RomSize8000SumShortInFirstHalf", Layout::Standard, 65535, 0x80, kSumCheck},
        FailureCase{"Std65536RomSize8000", Layout::Standard, 65536, 0x80, kSumCheck},
        // The sum reads 4096-byte pieces: short one byte into a piece, at a piece's end, one before the last.
        FailureCase{"Std69631RomSize8000ShortInsideAPiece", Layout::Standard, 69631, 0x80, kSumCheck},
        FailureCase{"Std69632RomSize8000ShortAtAPieceEnd", Layout::Standard, 69632, 0x80, kSumCheck},
        FailureCase{"Std126975RomSize8000BeforeTheLastPiece", Layout::Standard, 126975, 0x80, kSumCheck},
        FailureCase{"Std131071RomSize8000", Layout::Standard, 131071, 0x80, kSumCheck},
        FailureCase{"Std131072RomSizeC000", Layout::Standard, 131072, 0xC0, kSumCheck},
        FailureCase{"Std196607RomSizeC000", Layout::Standard, 196607, 0xC0, kSumCheck},
        FailureCase{"Std261119RomSizeFF00", Layout::Standard, 261119, 0xFF, kSumCheck},
        // N layout: drive code 0xDFEE, ROM size 0xDFF0, version 0xDFF2.
        FailureCase{"N57327DriveCodeOneByteShort", Layout::N, 57327, 0x37, kDriveCode},
        FailureCase{"N57328RomSizeMissing", Layout::N, 57328, 0x37, kRomSize},
        FailureCase{"N57329RomSizeOneByteShort", Layout::N, 57329, 0x37, kRomSize},
        FailureCase{"N57330VersionMissing", Layout::N, 57330, 0x37, kVersionThenLoad},
        FailureCase{"N57331VersionShort", Layout::N, 57331, 0x37, kVersionThenLoad},
        FailureCase{"N57332VersionShort", Layout::N, 57332, 0x37, kVersionThenLoad},
        FailureCase{"N57333VersionOneByteShort", Layout::N, 57333, 0x37, kVersionThenLoad},
        FailureCase{"N57330RomSize0VersionMissing", Layout::N, 57330, 0x00, kVersionThenLoad},
        FailureCase{"N57333RomSize3800SumBeforeVersion", Layout::N, 57333, 0x38, kSumCheck},
        FailureCase{"N57334VersionWholeLoadShort", Layout::N, 57334, 0x37, kFirstLoad},
        FailureCase{"N65535RomSize4000", Layout::N, 65535, 0x40, kSumCheck},
        FailureCase{"N131071RomSize8000", Layout::N, 131071, 0x80, kSumCheck}),
    CaseName());

// ---- the identification fields themselves, read step by step

struct FieldCase {
    const char* name;
    Layout layout;
    const char* option;
};

class IdentificationFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(IdentificationFields, AreLittleEndianWordsOfTheFileBytes) {
    const FieldCase& c = GetParam();
    ImageDir dir;
    image::ImageFields fields;
    fields.drive_code = {0x51, 0x58};
    fields.rom_size = {0xFF, 0x40};
    fields.version = {0x01, 0x82, 0x03, 0xF4};
    dir.write(kImageName, tools::build_image(65536, c.layout, fields));
    ScriptedPlatform platform;
    auto program = program_for(platform, c.option);
    RomburnTestView view = run_state(program);

    EXPECT_EQ(run_end([&] { view.image_steps(); }), std::nullopt);
    EXPECT_EQ(view.drive_name, 0x5851);
    EXPECT_EQ(view.rom_size, 0x4000);  // low byte 0xFF cleared
    EXPECT_EQ(view.sum_amount, 65536u);
    EXPECT_EQ(view.rom_version12, 0x8201);
    EXPECT_EQ(view.rom_version34, 0xF403);
    EXPECT_EQ(platform.console, "");
    EXPECT_TRUE(platform.trace.empty());
    EXPECT_EQ(view.p_bin_fil, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Layouts, IdentificationFields,
                         ::testing::Values(FieldCase{"Standard", Layout::Standard, nullptr},
                                           FieldCase{"StandardWithBlankLayoutLetter", Layout::Standard, "/SS"},
                                           FieldCase{"N", Layout::N, "/SMN"},
                                           FieldCase{"NLowerCase", Layout::N, "/psn"}),
                         CaseName());

// The other layout's offsets hold body bytes: reading the wrong one would
// not give these values.
TEST(IdentificationFields, NLayoutFieldsAreNotReadFromStandardOffsets) {
    ImageDir dir;
    image::ImageFields n_fields;
    n_fields.drive_code = {0xA1, 0xA2};
    n_fields.rom_size = {0x00, 0x40};
    n_fields.version = {0xB1, 0xB2, 0xB3, 0xB4};
    auto image = tools::build_image(65536, Layout::N, n_fields);
    image::ImageFields std_fields;
    std_fields.drive_code = {0xC1, 0xC2};
    std_fields.rom_size = {0x00, 0x01};
    std_fields.version = {0xD1, 0xD2, 0xD3, 0xD4};
    const auto std_image = tools::build_image(65536, Layout::Standard, std_fields);
    for (std::size_t k = 0xFFC6; k < 0xFFCE; ++k) image[k] = std_image[k];
    dir.write(kImageName, image);

    for (const char* option : {static_cast<const char*>(nullptr), "/SMN"}) {
        ScriptedPlatform platform;
        auto program = program_for(platform, option);
        ASSERT_EQ(run_end([&] { run_state(program).image_steps(); }), std::nullopt);
        const bool n = option != nullptr;
        EXPECT_EQ(run_state(program).drive_name, n ? 0xA2A1 : 0xC2C1);
        EXPECT_EQ(run_state(program).rom_size, n ? 0x4000 : 0x0100);
        EXPECT_EQ(run_state(program).rom_version12, n ? 0xB2B1 : 0xD2D1);
        EXPECT_EQ(run_state(program).rom_version34, n ? 0xB4B3 : 0xD4D3);
    }
}

// A short version read is not fatal and leaves both version words at zero.
TEST(IdentificationFields, ShortVersionReadLeavesVersionWordsZeroAndGoesOn) {
    ImageDir dir;
    image::ImageFields fields;
    fields.drive_code = {0x11, 0x22};
    fields.rom_size = {0x00, 0x37};
    fields.version = {0x31, 0x32, 0x33, 0x34};
    dir.write(kImageName, tools::build_image(57333, Layout::N, fields));
    ScriptedPlatform platform;
    auto program = program_for(platform, "/SMN");
    RomburnTestView view = run_state(program);

    view.file_open1();
    view.get_drv_name();
    view.get_type_size();
    view.cal_sum_data();
    EXPECT_EQ(run_end([&] { view.get_version(); }), std::nullopt);
    EXPECT_EQ(platform.console, kRomVersion);
    EXPECT_EQ(view.rom_version12, 0);
    EXPECT_EQ(view.rom_version34, 0);
    EXPECT_EQ(view.drive_name, 0x2211);
    EXPECT_EQ(view.rom_size, 0x3700);
}

}  // namespace
}  // namespace romburn::test
