// romburn-info: an image read exactly as the updater reads it. A good image
// gets its fields, byte sum and the flash-write packet words that the
// updater then really sends; an image that fails an image check gets the
// updater's own message, the very text romburn-sim prints for it, and
// status 1.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/ata.h"
#include "driver/romburn.h"
#include "image_builder.h"
#include "sim/sim_platform.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sample_image.h"

namespace romburn::test {
namespace {

using test::PrintTo;

image::ImageFields fields_of(std::array<std::uint8_t, 2> drive, std::uint8_t size_low, std::uint8_t size_high,
                             std::array<std::uint8_t, 4> version) {
    image::ImageFields fields;
    fields.drive_code = drive;
    fields.rom_size = {size_low, size_high};
    fields.version = version;
    return fields;
}

const image::ImageFields kQx200 = fields_of({'Q', 'X'}, 0x00, 0x40, {'2', '.', '0', '0'});

// The 16-bit byte sum of the first `count` bytes, one byte at a time.
std::uint16_t plain_sum(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < count; ++k) sum += bytes[k];
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

ProgramOutcome info(const ImageDir& dir, std::vector<std::string> words) {
    words.insert(words.begin(), ROMBURN_INFO_PATH);
    return run_program({words, dir.path(), {}, ""});
}

// The six words written to the Data register right after the updater's
// flash-write PACKET on the simulated PC, read from the trace.
std::vector<std::uint16_t> words_the_updater_sends(const char* option) {
    sim::SimPlatform platform;
    Romburn prog(platform, platform);
    std::vector<const char*> argv{"romburn", "NEW.BIN"};
    if (option != nullptr) argv.push_back(option);
    prog.run(static_cast<int>(argv.size()), argv.data());
    const auto& trace = platform.trace();
    for (std::size_t k = 0; k < trace.size(); ++k) {
        if (trace[k].kind != trace::Kind::Out16 || trace[k].value != ata::kOpFlashWrite) continue;
        std::vector<std::uint16_t> words;
        for (std::size_t j = k; j < trace.size() && words.size() < 6; ++j) {
            if (trace[j].kind == trace::Kind::Out16) words.push_back(trace[j].value);
        }
        return words;
    }
    return {};
}

// ---- good images

struct GoodImage {
    const char* name;
    std::size_t size;
    image::Layout layout;
    image::ImageFields fields;
    const char* option;  // nullptr: none
    std::string layout_line, drive_line, rom_size_line, version_line;
    std::size_t summed;
};

class InfoReportsGoodImage : public ::testing::TestWithParam<GoodImage> {};

TEST_P(InfoReportsGoodImage, FieldsSumAndThePacketTheUpdaterSends) {
    const auto& c = GetParam();
    ImageDir dir;
    const auto image = tools::build_image(c.size, c.layout, c.fields, 7);
    dir.write("NEW.BIN", image);
    const std::uint16_t sum = plain_sum(image, c.summed);
    const auto& f = c.fields;
    const unsigned drive = f.drive_code[0] | (f.drive_code[1] << 8);
    const unsigned rom_size = f.rom_size[1] << 8;
    const unsigned v12 = f.version[0] | (f.version[1] << 8);
    const unsigned v34 = f.version[2] | (f.version[3] << 8);
    const std::string packet =
        "0x00C7 " + hex4(drive) + " " + hex4(rom_size) + " " + hex4(sum) + " " + hex4(v12) + " " + hex4(v34);

    std::vector<std::string> words{"NEW.BIN"};
    if (c.option != nullptr) words.push_back(c.option);
    const auto outcome = info(dir, words);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, c.layout_line + c.drive_line + c.rom_size_line + "byte sum    " + hex4(sum) + "\n" +
                               c.version_line + "packet      " + packet + "\n");

    // The same words on the wire, from the updater's run on the simulated PC.
    std::vector<std::uint16_t> expected{ata::kOpFlashWrite,
                                        static_cast<std::uint16_t>(drive),
                                        static_cast<std::uint16_t>(rom_size),
                                        sum,
                                        static_cast<std::uint16_t>(v12),
                                        static_cast<std::uint16_t>(v34)};
    EXPECT_EQ(words_the_updater_sends(c.option), expected);
}

const std::string kStdLayout = "layout      standard (drive code at 0xFFCC, ROM size at 0xFFC6, version at 0xFFC8)\n";
const std::string kNLayout = "layout      N (drive code at 0xDFEE, ROM size at 0xDFF0, version at 0xDFF2)\n";
const std::string k64K = "ROM size    0x4000: 65536 bytes summed, 65536 bytes loaded and sent (64 KB image)\n";

INSTANTIATE_TEST_SUITE_P(
    Images, InfoReportsGoodImage,
    ::testing::Values(
        GoodImage{"Standard64K", 65536, image::Layout::Standard, kQx200, nullptr, kStdLayout,
                  "drive code  0x5851 \"QX\"\n", k64K, "version     \"2.00\"\n", 65536},
        GoodImage{"Standard128K", 131072, image::Layout::Standard,
                  fields_of({'Q', 'X'}, 0x00, 0x80, {'2', '.', '1', '0'}), "/SM", kStdLayout,
                  "drive code  0x5851 \"QX\"\n",
                  "ROM size    0x8000: 131072 bytes summed, 131072 bytes loaded and sent (128 KB image)\n",
                  "version     \"2.10\"\n", 131072},
        // Lower case and the N anywhere in the option word, as the updater reads it.
        GoodImage{"NLayoutLowerCaseOption", 65536, image::Layout::N,
                  fields_of({'Q', '7'}, 0x00, 0x40, {'1', '.', '2', '3'}), "/smn", kNLayout,
                  "drive code  0x3751 \"Q7\"\n", k64K, "version     \"1.23\"\n", 65536},
        // The low byte of the ROM size word is cleared; only 1,024 bytes are summed.
        GoodImage{"LowByteClearedShortSum", 65536, image::Layout::Standard,
                  fields_of({'Q', 'X'}, 0x99, 0x01, {'2', '.', '0', '0'}), nullptr, kStdLayout,
                  "drive code  0x5851 \"QX\"\n",
                  "ROM size    0x0100: 1024 bytes summed, 65536 bytes loaded and sent (64 KB image)\n",
                  "version     \"2.00\"\n", 1024},
        GoodImage{"BytesThatAreNotText", 65536, image::Layout::Standard,
                  fields_of({0x00, 0xFF}, 0x00, 0x40, {'"', '\\', 0x07, '1'}), nullptr, kStdLayout,
                  "drive code  0xFF00 \"\\x00\\xFF\"\n", k64K, "version     \"\\x22\\x5C\\x071\"\n", 65536}),
    CaseName{});

// ---- a sample from romburn-mkimage

// It passes the image checks, so the report and status 0 stand; one more
// line says what it is.
TEST(InfoReportsSample, TheReportThenTheSampleLine) {
    ImageDir dir;
    make_sample(dir, {"SAMPLE.BIN", "--size", "65536", "--drive", "QX", "--revision", "2.00"});
    const std::uint16_t sum = plain_sum(tools::read_file(dir.file("SAMPLE.BIN")), 65536);
    const auto outcome = info(dir, {"SAMPLE.BIN"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, kStdLayout + "drive code  0x5851 \"QX\"\n" + k64K + "byte sum    " + hex4(sum) + "\n" +
                               "version     \"2.00\"\n" + "packet      0x00C7 0x5851 0x4000 " + hex4(sum) +
                               " 0x2E32 0x3030\n" +
                               "sample image: made by romburn-mkimage, not firmware for any drive; romburn on real "
                               "ports and the boot medium refuse it\n");
}

// A sample in the N layout read in the standard one fails there (with seed
// 2 its body makes the standard fields fail the byte sum) with the updater's
// own message, the very text romburn-sim prints, and status 1; the sample
// line follows all the same. Read as /SMN it passes.
TEST(InfoReportsSample, AlsoAfterAFailedCheck) {
    ImageDir dir;
    make_sample(dir, {"SAMPLEN.BIN", "--size", "65536", "--layout", "N", "--seed", "2"});
    const std::string sample_line =
        "sample image: made by romburn-mkimage, not firmware for any drive; romburn on real ports and the boot "
        "medium refuse it\n";
    const auto standard = info(dir, {"SAMPLEN.BIN"});
    EXPECT_EQ(standard.status, 1);
    const auto updater = run_program({{ROMBURN_SIM_PATH, "SAMPLEN.BIN"}, dir.path(), {}, ""});
    const std::string calculating = "Calculating!\n";
    const auto message_at = updater.out.find(calculating);
    ASSERT_NE(message_at, std::string::npos) << updater.out;
    const std::string message = updater.out.substr(message_at + calculating.size());
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(standard.out, message + sample_line);

    const auto n_layout = info(dir, {"SAMPLEN.BIN", "/SMN"});
    EXPECT_EQ(n_layout.status, 0);
    EXPECT_TRUE(n_layout.out.starts_with(kNLayout)) << n_layout.out;
    EXPECT_TRUE(n_layout.out.ends_with("\n" + sample_line)) << n_layout.out;
}

// ---- images that fail an image check

struct BadImage {
    const char* name;
    std::size_t size;  // 0: no file at all
    image::Layout layout;
    image::ImageFields fields;
    const char* option;
    std::string message;  // the updater's own, on standard output
};

class InfoRefusesBadImage : public ::testing::TestWithParam<BadImage> {};

TEST_P(InfoRefusesBadImage, WithTheUpdatersOwnMessageAndStatusOne) {
    const auto& c = GetParam();
    ImageDir dir;
    if (c.size > 0) dir.write("NEW.BIN", tools::build_image(c.size, c.layout, c.fields, 3));
    std::vector<std::string> words{"NEW.BIN"};
    if (c.option != nullptr) words.push_back(c.option);

    const auto outcome = info(dir, words);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, c.message);
    EXPECT_NE(outcome.err, "");

    // romburn-sim on the same image and option prints that very text after
    // "Calculating!".
    words.insert(words.begin(), ROMBURN_SIM_PATH);
    const auto updater = run_program({words, dir.path(), {}, ""});
    EXPECT_EQ(updater.out, kBanner + "Old F/W Version =  1.00\nCalculating!\n" + c.message);
    EXPECT_EQ(updater.status, 0);
    // ... and the same note on standard error, under its own name.
    std::string under_info = updater.err;
    for (std::size_t at = 0; (at = under_info.find("romburn-sim: ", at)) != std::string::npos;) {
        under_info.replace(at, 13, "romburn-info: ");
        at += 14;
    }
    EXPECT_EQ(outcome.err, under_info);
}

INSTANTIATE_TEST_SUITE_P(
    Images, InfoRefusesBadImage,
    ::testing::Values(
        BadImage{"NoFile", 0, image::Layout::Standard, kQx200, nullptr, " binary file open error.\n"},
        // All three fields are read from 65,486 bytes on, but ROM size 0x4000 sums 65,536.
        BadImage{"Standard65486Bytes", 65486, image::Layout::Standard, kQx200, nullptr,
                 "Invalid parameter(sum check) in CDB.\n"},
        BadImage{"Standard65485Bytes", 65485, image::Layout::Standard, kQx200, nullptr, "Different type drive.\n"},
        BadImage{"NLayout57328Bytes", 57328, image::Layout::N, kQx200, "/SMN", "Invalid parameter(rom size) in CDB.\n"},
        // The sum covers 0x3700 * 4 = 56,320 bytes; the version is short, the load fails.
        BadImage{"NLayoutShortVersion", 57330, image::Layout::N,
                 fields_of({'Q', 'X'}, 0x00, 0x37, {'2', '.', '0', '0'}), "N",
                 "Invalid parameter(rom version) in CDB.\nfirst 64Kbyte data read error. \n"},
        BadImage{"RomSizeZeroShortLoad", 65535, image::Layout::Standard,
                 fields_of({'Q', 'X'}, 0x00, 0x00, {'2', '.', '0', '0'}), nullptr, "first 64Kbyte data read error. \n"},
        BadImage{"Declared128KShortByOne", 131071, image::Layout::Standard,
                 fields_of({'Q', 'X'}, 0x00, 0x80, {'2', '.', '0', '0'}), nullptr,
                 "Invalid parameter(sum check) in CDB.\n"}),
    CaseName{});

// ---- the command line

TEST(InfoCommandLine, ReadsTheImageInItsOwnDirectoryLikeTheUpdater) {
    ImageDir dir;
    std::filesystem::create_directory(dir.path() / "images");
    dir.write("images/NEW.BIN", tools::build_image(65536, image::Layout::Standard, kQx200, 7));
    // Run from elsewhere with a path: the name is read in its directory.
    const auto outcome = run_program({{ROMBURN_INFO_PATH, (dir.path() / "images" / "NEW.BIN").string()}, "/", {}, ""});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out.substr(0, kStdLayout.size()), kStdLayout);
}

TEST(InfoCommandLine, ANameTheUpdaterRefusesIsRefusedWithItsNote) {
    ImageDir dir;
    dir.write("FIRMWARE1.BIN", tools::build_image(65536, image::Layout::Standard, kQx200, 7));
    const auto outcome = info(dir, {"FIRMWARE1.BIN"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "romburn-info: The image file name is longer than 12 characters; nothing was done.\n");
}

TEST(InfoCommandLine, NoImageOrTooManyWordsIsAUsageError) {
    ImageDir dir;
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, std::vector<std::string>{"A.BIN", "/SS", "X"}}) {
        const auto outcome = info(dir, words);
        EXPECT_EQ(outcome.status, 2) << words.size();
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(is_one_line_note(outcome.err)) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("romburn-info: ", 0), 0u) << outcome.err;
    }
}

// The help's last paragraph gives each exit status with what leads to it, as
// the command line above is refused: no image, or a word too many.
TEST(InfoCommandLine, HelpGivesStatusTwoForBothUsageErrors) {
    ImageDir dir;
    const auto outcome = info(dir, {"--help"});
    EXPECT_EQ(outcome.status, 0);
    const std::string exit_status =
        "Exit status: 0 the image passes every image check; 1 it fails one, and the\n"
        "updater's own message for it is printed; 2 no image named, or more than one\n"
        "option word.\n";
    ASSERT_GE(outcome.out.size(), exit_status.size());
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - exit_status.size()), exit_status);
}

}  // namespace
}  // namespace romburn::test
