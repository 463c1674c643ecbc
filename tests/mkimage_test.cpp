// romburn-mkimage: every number read whole and strictly, each refusal one
// prefixed line with exit status 2 and no file written, and the image it
// writes exactly the sample image of its options.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_builder.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"

namespace romburn::test {
namespace {

using test::PrintTo;

std::size_t entries(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

ProgramOutcome mkimage(const ImageDir& dir, std::vector<std::string> words) {
    words.insert(words.begin(), ROMBURN_MKIMAGE_PATH);
    return run_program({words, dir.path(), {}, ""});
}

// ---- refusals

struct Refusal {
    const char* name;
    std::vector<std::string> words;
    std::string message;  // after "romburn-mkimage: "
};

class MkimageRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(MkimageRefuses, OnePrefixedLineStatusTwoAndNoFile) {
    const auto& c = GetParam();
    ImageDir dir;
    const auto outcome = mkimage(dir, c.words);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "romburn-mkimage: " + c.message + "\n");
    EXPECT_EQ(entries(dir.path()), 0u) << "no file may be written";
}

const std::string kSizeRange = "not a whole number of bytes from 1 to 262144";

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MkimageRefuses,
    ::testing::Values(
        Refusal{"Exponent", {"OUT.BIN", "--size", "1e5"}, "--size '1e5': " + kSizeRange},
        Refusal{"Suffix", {"OUT.BIN", "--size", "64k"}, "--size '64k': " + kSizeRange},
        Refusal{"Negative", {"OUT.BIN", "--size", "-1"}, "--size '-1': " + kSizeRange},
        Refusal{"Plus", {"OUT.BIN", "--size", "+65536"}, "--size '+65536': " + kSizeRange},
        Refusal{"Blank", {"OUT.BIN", "--size", " 65536"}, "--size ' 65536': " + kSizeRange},
        Refusal{"Empty", {"OUT.BIN", "--size", ""}, "--size '': " + kSizeRange},
        Refusal{"HexPrefixAlone", {"OUT.BIN", "--size", "0x"}, "--size '0x': " + kSizeRange},
        Refusal{"BeyondAnyWidth", {"OUT.BIN", "--size", "99999999999999999999999"}, "--size '99999999999999999999999': " + kSizeRange},
        Refusal{"TooLarge", {"OUT.BIN", "--size", "99999999999"}, "--size '99999999999': " + kSizeRange},
        Refusal{"OneAboveTheLargest", {"OUT.BIN", "--size", "262145"}, "--size '262145': " + kSizeRange},
        Refusal{"Zero", {"OUT.BIN", "--size", "0"}, "--size '0': " + kSizeRange},
        Refusal{"SeedNotANumber", {"OUT.BIN", "--seed", "abc"}, "--seed 'abc': not a whole number from 0 to 4294967295"},
        Refusal{"SeedBeyond32Bits", {"OUT.BIN", "--seed", "4294967296"}, "--seed '4294967296': not a whole number from 0 to 4294967295"},
        Refusal{"RomSizeBeyondAWord", {"OUT.BIN", "--rom-size", "0x10000"}, "--rom-size '0x10000': not a whole number from 0 to 0xFFFF"},
        Refusal{"RomSizeTrailing", {"OUT.BIN", "--rom-size", "0x40zz"}, "--rom-size '0x40zz': not a whole number from 0 to 0xFFFF"},
        Refusal{"LayoutUnknown", {"OUT.BIN", "--layout", "M"}, "--layout 'M': use std or N"},
        Refusal{"DriveCodeShort", {"OUT.BIN", "--drive", "Q"}, "--drive 'Q': the drive code is exactly 2 characters"},
        Refusal{"RevisionLong", {"OUT.BIN", "--revision", "2.000"}, "--revision '2.000': the revision is exactly 4 characters"},
        Refusal{"OldVersionOption", {"OUT.BIN", "--version", "2.00"},
                "--version: unknown option here; the firmware version of the image is --revision ABCD"},
        Refusal{"UnknownOption", {"OUT.BIN", "--sise", "5"}, "--sise: unknown option; see romburn-mkimage --help"},
        Refusal{"MissingValue", {"OUT.BIN", "--seed"}, "--seed needs a value"},
        Refusal{"GivenTwice", {"OUT.BIN", "--size", "5", "--size", "6"}, "--size is given twice"},
        Refusal{"NoOutput", {}, "no output file named; see romburn-mkimage --help"},
        Refusal{"OptionWhereTheOutputGoes", {"--size", "65536"},
                "--size: the output file comes first; a file whose name starts with '-' is given as ./--size"}),
    CaseName{});

// ---- images written

struct Written {
    const char* name;
    std::vector<std::string> options;
    std::size_t size;
    image::Layout layout;
    image::ImageFields fields;
    std::uint32_t seed;
};

image::ImageFields fields_of(const char drive[3], std::uint8_t size_low, std::uint8_t size_high, const char version[5]) {
    image::ImageFields fields;
    fields.drive_code = {static_cast<std::uint8_t>(drive[0]), static_cast<std::uint8_t>(drive[1])};
    fields.rom_size = {size_low, size_high};
    for (std::size_t k = 0; k < 4; ++k) fields.version[k] = static_cast<std::uint8_t>(version[k]);
    return fields;
}

class MkimageWrites : public ::testing::TestWithParam<Written> {};

TEST_P(MkimageWrites, TheSampleImageOfItsOptions) {
    const auto& c = GetParam();
    ImageDir dir;
    std::vector<std::string> words{"OUT.BIN"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const auto outcome = mkimage(dir, words);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(tools::read_file((dir.path() / "OUT.BIN").string()), tools::build_image(c.size, c.layout, c.fields, c.seed));
}

INSTANTIATE_TEST_SUITE_P(
    Options, MkimageWrites,
    ::testing::Values(
        Written{"Defaults", {}, 65536, image::Layout::Standard, fields_of("QX", 0x00, 0x40, "2.00"), 1},
        Written{"Revision", {"--revision", "3.01", "--drive", "AB"}, 65536, image::Layout::Standard,
                fields_of("AB", 0x00, 0x40, "3.01"), 1},
        Written{"HexSize128K", {"--size", "0x20000"}, 131072, image::Layout::Standard, fields_of("QX", 0x00, 0x80, "2.00"), 1},
        Written{"SmallestSize", {"--size", "1"}, 1, image::Layout::Standard, fields_of("QX", 0x00, 0x00, "2.00"), 1},
        Written{"LargestSize", {"--size", "262144"}, 262144, image::Layout::Standard, fields_of("QX", 0x00, 0x00, "2.00"), 1},
        Written{"TruncatedForATest", {"--size", "65486"}, 65486, image::Layout::Standard,
                fields_of("QX", 0x00, 0x3F, "2.00"), 1},
        Written{"NLayoutLowerCase", {"--layout", "n", "--seed", "0x2A"}, 65536, image::Layout::N,
                fields_of("QX", 0x00, 0x40, "2.00"), 42},
        Written{"StdLayoutUpperCase", {"--layout", "STD", "--seed", "4294967295"}, 65536, image::Layout::Standard,
                fields_of("QX", 0x00, 0x40, "2.00"), 4294967295u},
        Written{"RomSizeWordAsGiven", {"--rom-size", "0x8012"}, 65536, image::Layout::Standard,
                fields_of("QX", 0x12, 0x80, "2.00"), 1},
        Written{"DecimalWithLeadingZero", {"--size", "065536", "--rom-size", "0"}, 65536, image::Layout::Standard,
                fields_of("QX", 0x00, 0x00, "2.00"), 1}),
    CaseName{});

}  // namespace
}  // namespace romburn::test
