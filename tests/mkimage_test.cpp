// romburn-mkimage: every number read whole and strictly, each refusal one
// prefixed line with exit status 2 and no file written, the image it writes
// exactly the sample image of its options with the sample mark over its
// first bytes, and an output that cannot be written ending 1 with its reason
// while OUT keeps what it held. The suite's unmarked-image takes the same
// command line and writes the same image without the mark.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sample_image.h"

namespace romburn::test {
namespace {

using test::PrintTo;

// Runs the image tool as a separate program in a fresh folder and judges it by its exit status,
// its two output streams and the files it leaves. The expected images come from
// tools::build_image, with with_mark laying the sample mark over them, so the command line is
// checked against the builder called directly. Command line errors must end 2 and outputs that
// cannot be written 1, both with one exact line. Tables drive the refusals, option placement,
// written images and unwritable outputs; single tests cover failed writes, replaced files and the
// documentation.
ProgramOutcome mkimage(const ImageDir& dir, std::vector<std::string> words) {
    // The program's path goes first as its argv[0]. words is a copy, so the caller's table entry
    // stays as it is and can be used for a second run.
    words.insert(words.begin(), ROMBURN_MKIMAGE_PATH);
    // The program runs in the test's folder, so that a plain name such as OUT.BIN lands there and
    // the folder's entries show what was written.
    return run_program({words, dir.path(), {}, ""});
}

// Same call for the suite's own tool, so that one list of words can be given to both programs and
// the results compared.
ProgramOutcome unmarked_image(const ImageDir& dir, std::vector<std::string> words) {
    words.insert(words.begin(), ROMBURN_UNMARKED_IMAGE_PATH);
    return run_program({words, dir.path(), {}, ""});
}

// ---- refusals

struct Refusal {
    const char* name;
    std::vector<std::string> words;
    // The test adds the prefix and the final line break, so neither belongs in the table.
    std::string message;  // after "romburn-mkimage: "
};

class MkimageRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(MkimageRefuses, OnePrefixedLineStatusTwoAndNoFile) {
    const auto& c = GetParam();
    ImageDir dir;
    const auto outcome = mkimage(dir, c.words);
    // A status is an exit code only if the program ended by itself, so this comes first.
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    // The whole error output is compared, so a second line or a usage text after the message would
    // fail.
    EXPECT_EQ(outcome.err, "romburn-mkimage: " + c.message + "\n");
    EXPECT_EQ(dir.entries(), 0u) << "no file may be written";

    // The suite's unmarked-image reads the same command line.
    const auto unmarked = unmarked_image(dir, c.words);
    EXPECT_EQ(unmarked.status, 2);
    EXPECT_EQ(unmarked.out, "");
    // Compared with the first program's output, so unmarked-image has to print the prefix
    // "romburn-mkimage: " as well.
    EXPECT_EQ(unmarked.err, outcome.err);
    EXPECT_EQ(dir.entries(), 0u);
}

// Shared end of the --size messages. The upper limit is 256 * 1024 bytes; 262144 itself is
// accepted in the LargestSize case further down, and 262145 is refused here.
const std::string kSizeRange = "not a whole number of bytes from 1 to 262144";

// Limits are tried one step outside: 4294967296 is 2 to the 32nd and 0x10000 is one above 0xFFFF.
// Values are quoted in the message exactly as typed, including an empty one and one with a blank.
// A shortened option is unknown even where it could mean only one option, and "--si" without a
// value is reported as unknown, not as lacking a value.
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
        Refusal{"BeyondAnyWidth",
                {"OUT.BIN", "--size", "99999999999999999999999"},
                "--size '99999999999999999999999': " + kSizeRange},
        Refusal{"TooLarge", {"OUT.BIN", "--size", "99999999999"}, "--size '99999999999': " + kSizeRange},
        Refusal{"OneAboveTheLargest", {"OUT.BIN", "--size", "262145"}, "--size '262145': " + kSizeRange},
        Refusal{"Zero", {"OUT.BIN", "--size", "0"}, "--size '0': " + kSizeRange},
        Refusal{
            "SeedNotANumber", {"OUT.BIN", "--seed", "abc"}, "--seed 'abc': not a whole number from 0 to 4294967295"},
        Refusal{"SeedBeyond32Bits",
                {"OUT.BIN", "--seed", "4294967296"},
                "--seed '4294967296': not a whole number from 0 to 4294967295"},
        Refusal{"RomSizeBeyondAWord",
                {"OUT.BIN", "--rom-size", "0x10000"},
                "--rom-size '0x10000': not a whole number from 0 to 0xFFFF"},
        Refusal{"RomSizeTrailing",
                {"OUT.BIN", "--rom-size", "0x40zz"},
                "--rom-size '0x40zz': not a whole number from 0 to 0xFFFF"},
        Refusal{"LayoutUnknown", {"OUT.BIN", "--layout", "M"}, "--layout 'M': use std or N"},
        Refusal{"DriveCodeShort", {"OUT.BIN", "--drive", "Q"}, "--drive 'Q': the drive code is exactly 2 bytes"},
        // One character, three bytes in UTF-8: the fields count bytes.
        Refusal{"DriveCodeOneCharacterOfThreeBytes",
                {"OUT.BIN", "--drive", "\u20AC"},
                "--drive '\u20AC': the drive code is exactly 2 bytes"},
        Refusal{
            "RevisionLong", {"OUT.BIN", "--revision", "2.000"}, "--revision '2.000': the revision is exactly 4 bytes"},
        Refusal{"RevisionFourCharactersOfEightBytes",
                {"OUT.BIN", "--revision", "\u00C4\u00C4\u00C4\u00C4"},
                "--revision '\u00C4\u00C4\u00C4\u00C4': the revision is exactly 4 bytes"},
        Refusal{"OldVersionOption",
                {"OUT.BIN", "--version", "2.00"},
                "--version: unknown option here; the firmware version of the image is --revision ABCD"},
        Refusal{"UnknownOption", {"OUT.BIN", "--sise", "5"}, "--sise: unknown option; see romburn-mkimage --help"},
        Refusal{"MissingValue", {"OUT.BIN", "--seed"}, "--seed needs a value"},
        Refusal{"GivenTwice", {"OUT.BIN", "--size", "5", "--size", "6"}, "--size is given twice"},
        Refusal{"NoOutput", {}, "no output file named; see romburn-mkimage --help"},
        Refusal{"OptionsButNoOutput", {"--size", "65536"}, "no output file named; see romburn-mkimage --help"},
        Refusal{
            "TwoOutputs", {"A.BIN", "--size", "5", "B.BIN"}, "B.BIN: one output file only; see romburn-mkimage --help"},
        Refusal{"AbbreviatedOption", {"OUT.BIN", "--si", "5"}, "--si: unknown option; see romburn-mkimage --help"},
        Refusal{"AbbreviatedWithoutValue", {"OUT.BIN", "--si"}, "--si: unknown option; see romburn-mkimage --help"},
        Refusal{"AbbreviatedWithValue", {"OUT.BIN", "--rev=2.00"}, "--rev: unknown option; see romburn-mkimage --help"},
        Refusal{"UnknownShortOption", {"-q", "OUT.BIN"}, "-q: unknown option; see romburn-mkimage --help"},
        // An option that takes no value, given one: the word is named as typed.
        Refusal{"HelpWithAValue", {"OUT.BIN", "--help=x"}, "--help=x: unknown option; see romburn-mkimage --help"},
        Refusal{
            "VersionWithAValue", {"OUT.BIN", "--version=3"}, "--version=3: unknown option; see romburn-mkimage --help"},
        Refusal{"AbbreviatedNoValueOptionWithAValue",
                {"OUT.BIN", "--hel=x"},
                "--hel: unknown option; see romburn-mkimage --help"},
        Refusal{"EmptyValueAfterEquals", {"OUT.BIN", "--size="}, "--size '': " + kSizeRange},
        Refusal{"StrictNumberAfterEquals", {"--size=64k", "OUT.BIN"}, "--size '64k': " + kSizeRange},
        Refusal{"GivenTwiceInBothForms", {"--seed=1", "OUT.BIN", "--seed", "2"}, "--seed is given twice"},
        Refusal{"MissingValueBeforeTheOutput", {"OUT.BIN", "--drive"}, "--drive needs a value"}),
    CaseName{});

// ---- options before or after OUT, in both forms, and "--"

struct Placement {
    const char* name;
    std::vector<std::string> words;
    const char* out;  // the file written
    std::size_t size;
    // Exactly four characters, since the test copies four bytes from it.
    const char* revision;
};

class MkimagePlacement : public ::testing::TestWithParam<Placement> {};

// Covers options before, after and on both sides of the output name, in the forms "--size N" and
// "--size=N".
TEST_P(MkimagePlacement, WritesTheSameImageWhereverTheOptionsStand) {
    const auto& c = GetParam();
    ImageDir dir;
    const auto outcome = mkimage(dir, c.words);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    image::ImageFields fields;
    // The ROM size word is a quarter of the file size, low byte first, with the low byte left at
    // 0. For 131072 bytes the quarter is 0x8000, which gives 0x00 and 0x80; for 65536 it is
    // 0x4000, which gives 0x00 and 0x40.
    fields.rom_size = {0x00, static_cast<std::uint8_t>((c.size / 4) >> 8)};
    // Only the ROM size and the version are set; the drive code stays at the default of
    // ImageFields, which must agree with the tool's own default for the images to match.
    for (std::size_t k = 0; k < 4; ++k) fields.version[k] = static_cast<std::uint8_t>(c.revision[k]);
    EXPECT_EQ(tools::read_file((dir.path() / c.out).string()),
              with_mark(tools::build_image(c.size, image::Layout::Standard, fields, 1)));
    // Exactly one file, so an option word taken for a second output would show.
    EXPECT_EQ(dir.entries(), 1u);
}

// After "--" a word is a file name even if it starts with a dash, so "--size" there names the
// output and the size stays at the default 65536.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, MkimagePlacement,
    ::testing::Values(
        Placement{"EqualsFormBeforeTheOutput", {"--size=131072", "OUT.BIN"}, "OUT.BIN", 131072, "2.00"},
        Placement{
            "OptionsOnBothSides", {"--revision", "2.10", "OUT.BIN", "--size", "131072"}, "OUT.BIN", 131072, "2.10"},
        Placement{"BothFormsMixed", {"OUT.BIN", "--revision=3.00", "--size", "65536"}, "OUT.BIN", 65536, "3.00"},
        Placement{"DoubleDashEndsTheOptions", {"--size", "65536", "--", "-x.bin"}, "-x.bin", 65536, "2.00"},
        Placement{"OptionWordAfterDoubleDashIsTheOutput", {"--", "--size"}, "--size", 65536, "2.00"}),
    CaseName{});

// ---- images written

struct Written {
    const char* name;
    std::vector<std::string> options;
    // The file's length in bytes, which can differ from what the ROM size word in fields says.
    std::size_t size;
    image::Layout layout;
    // Every field is spelled out, so a changed default in ImageFields cannot hide a changed
    // default of the tool.
    image::ImageFields fields;
    std::uint32_t seed;
};

// Takes the drive code and version as string literals and copies two and four bytes, without the
// closing NUL. The array bounds in the parameters are not checked by the compiler, so shorter
// strings must not be passed.
image::ImageFields fields_of(const char drive[3], std::uint8_t size_low, std::uint8_t size_high,
                             const char version[5]) {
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
    // The output name goes first so that words[0] can be exchanged below while the options stay
    // the same.
    std::vector<std::string> words{"OUT.BIN"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const auto outcome = mkimage(dir, words);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    // Built without the mark because it serves twice: marked, as romburn-mkimage must write it,
    // and plain, as unmarked-image must.
    const auto unmarked = tools::build_image(c.size, c.layout, c.fields, c.seed);
    const auto written = tools::read_file((dir.path() / "OUT.BIN").string());
    EXPECT_EQ(written, with_mark(unmarked));
    // The mark's bytes as documented, from offset 0, as far as the file reaches.
    const std::size_t marked = std::min(c.size, kSampleMarkBytes);
    // Compares the bytes with the mark's text directly, so the check does not rest on with_mark
    // alone.
    EXPECT_EQ(std::string(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(marked)),
              std::string(kSampleMarkText, marked));

    // The same options to the suite's unmarked-image: the same image without
    // the mark, as romburn-mkimage wrote it before it marked its images.
    words[0] = "PLAIN.BIN";
    const auto plain = unmarked_image(dir, words);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "");
    // Both programs wrote into the same folder, so the second output needs its own name to leave
    // OUT.BIN alone.
    EXPECT_EQ(tools::read_file((dir.path() / "PLAIN.BIN").string()), unmarked);
}

// Without --rom-size the word follows from the size: 65486 / 4 is 0x3FF3, of which the high byte
// 0x3F is kept, and 262144 / 4 is 0x10000, whose low 16 bits are 0. A given word is stored low
// byte first, so 0x8012 becomes 0x12, 0x80. A leading zero does not mean octal: "065536" is 65536.
// Layout names are read in either case.
INSTANTIATE_TEST_SUITE_P(
    Options, MkimageWrites,
    ::testing::Values(
        Written{"Defaults", {}, 65536, image::Layout::Standard, fields_of("QX", 0x00, 0x40, "2.00"), 1},
        Written{"Revision",
                {"--revision", "3.01", "--drive", "AB"},
                65536,
                image::Layout::Standard,
                fields_of("AB", 0x00, 0x40, "3.01"),
                1},
        Written{"HexSize128K",
                {"--size", "0x20000"},
                131072,
                image::Layout::Standard,
                fields_of("QX", 0x00, 0x80, "2.00"),
                1},
        Written{"SmallestSize", {"--size", "1"}, 1, image::Layout::Standard, fields_of("QX", 0x00, 0x00, "2.00"), 1},
        Written{"LargestSize",
                {"--size", "262144"},
                262144,
                image::Layout::Standard,
                fields_of("QX", 0x00, 0x00, "2.00"),
                1},
        Written{"TruncatedForATest",
                {"--size", "65486"},
                65486,
                image::Layout::Standard,
                fields_of("QX", 0x00, 0x3F, "2.00"),
                1},
        Written{"NLayoutLowerCase",
                {"--layout", "n", "--seed", "0x2A"},
                65536,
                image::Layout::N,
                fields_of("QX", 0x00, 0x40, "2.00"),
                42},
        Written{"StdLayoutUpperCase",
                {"--layout", "STD", "--seed", "4294967295"},
                65536,
                image::Layout::Standard,
                fields_of("QX", 0x00, 0x40, "2.00"),
                4294967295u},
        Written{"RomSizeWordAsGiven",
                {"--rom-size", "0x8012"},
                65536,
                image::Layout::Standard,
                fields_of("QX", 0x12, 0x80, "2.00"),
                1},
        Written{"DecimalWithLeadingZero",
                {"--size", "065536", "--rom-size", "0"},
                65536,
                image::Layout::Standard,
                fields_of("QX", 0x00, 0x00, "2.00"),
                1},
        // U+00C4 is the two bytes C3 84: a whole drive code.
        Written{"DriveCodeOfTwoBytesInOneCharacter",
                {"--drive", "\u00C4"},
                65536,
                image::Layout::Standard,
                fields_of("\xC3\x84", 0x00, 0x40, "2.00"),
                1}),
    CaseName{});

// ---- outputs that cannot take the image

// A file size limit of 36 KB, as `ulimit -f 36` sets it.
constexpr rlim_t kFileSizeLimit = rlim_t{36} * 1024;

ProgramOutcome mkimage_limited(const ImageDir& dir, std::vector<std::string> words) {
    words.insert(words.begin(), ROMBURN_MKIMAGE_PATH);
    ProgramRun run{words, dir.path(), {}, ""};
    // The limit of 36864 bytes lies below the default image size of 65536, so the write starts and
    // fails part way.
    run.file_size_limit = kFileSizeLimit;
    return run_program(run);
}

// A directory iterator gives its entries in no fixed order, so the names are sorted before they
// are compared. Links are listed under their own names, and subfolders are not entered.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Unwritable {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;  // what stands at OUT before the run
    // Passed to the program as it stands: a plain name is taken from the test's folder, while
    // "/dev/full" lies outside it.
    std::string out;
    std::string message;               // after "romburn-mkimage: "
    // Compared with the sorted result of names_in, so a list of several names must be sorted too.
    std::vector<std::string> entries;  // the folder's entries after the run
};

class MkimageUnwritableOut : public ::testing::TestWithParam<Unwritable> {};

// Refused before anything is opened: a FIFO without a reader would block an
// open for writing, and a device would be written instead of a file.
TEST_P(MkimageUnwritableOut, RefusedAtOnceStatusOneAndNothingWritten) {
    const auto& c = GetParam();
    ImageDir dir;
    // An ASSERT inside make returns from make only; its failure is recorded, but the lines below
    // still run.
    c.make(dir.path());
    // The deadline turns a program stuck in opening the FIFO into a failed test instead of a suite
    // that never ends.
    const auto run = run_program(within_deadline({{ROMBURN_MKIMAGE_PATH, c.out}, dir.path(), {}, ""}));
    // Checked first, because a run that was cut off has no exit status of its own to compare.
    ASSERT_FALSE(run.hung) << "romburn-mkimage blocked on " << c.out;
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "romburn-mkimage: " + c.message + "\n");
    // Shows that no temporary file stayed behind and that neither a missing folder nor a link's
    // missing target was created.
    EXPECT_EQ(names_in(dir.path()), c.entries);
}

// Begins with a comma because each message puts the kind of file found before it, as in "fifo: a
// FIFO".
const std::string kOnlyRegular = ", not a regular file; the image is written only to a regular file";

// A trailing slash is refused by the name alone, whether or not the folder exists. A link is
// judged by what it leads to, so LINK to /dev/full is called a character device, but the message
// uses the name given. The last case shows that the image first goes to a temporary file in the
// output's own folder.
INSTANTIATE_TEST_SUITE_P(
    Outputs, MkimageUnwritableOut,
    ::testing::Values(
        Unwritable{"FifoWithoutReader",
                   [](const std::filesystem::path& d) { ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0); },
                   "fifo",
                   "fifo: a FIFO" + kOnlyRegular,
                   {"fifo"}},
        Unwritable{"Folder",
                   [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "DIR"); },
                   "DIR",
                   "DIR: a folder" + kOnlyRegular,
                   {"DIR"}},
        Unwritable{"FolderWithSlash",
                   [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "DIR"); },
                   "DIR/",
                   "DIR/: names a folder; give the name of the file to write",
                   {"DIR"}},
        Unwritable{"AbsentFolderWithSlash",
                   [](const std::filesystem::path&) {},
                   "NEW/",
                   "NEW/: names a folder; give the name of the file to write",
                   {}},
        Unwritable{"DeviceFull",
                   [](const std::filesystem::path&) {},
                   "/dev/full",
                   "/dev/full: a character device" + kOnlyRegular,
                   {}},
        Unwritable{"LinkToDevice",
                   [](const std::filesystem::path& d) { std::filesystem::create_symlink("/dev/full", d / "LINK"); },
                   "LINK",
                   "LINK: a character device" + kOnlyRegular,
                   {"LINK"}},
        Unwritable{"LinkToNothing",
                   [](const std::filesystem::path& d) { std::filesystem::create_symlink("GONE.BIN", d / "LINK.BIN"); },
                   "LINK.BIN",
                   "LINK.BIN: a symbolic link that leads to no file; LINK.BIN is left as it was",
                   {"LINK.BIN"}},
        Unwritable{"AbsentFolder",
                   [](const std::filesystem::path&) {},
                   "NOWHERE/OUT.BIN",
                   "NOWHERE/OUT.BIN: cannot create a temporary file in NOWHERE: No such file or directory; "
                   "NOWHERE/OUT.BIN is left as it was",
                   {}}),
    CaseName{});

// The table compares names only, and a regular file called "fifo" would pass there; this looks at
// the kind of file after the run.
TEST(MkimageUnwritableOut, FifoStaysAFifo) {
    ImageDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_FALSE(run_program(within_deadline({{ROMBURN_MKIMAGE_PATH, "fifo"}, dir.path(), {}, ""})).hung);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
}

// Looks at the link itself, which the table's list of names cannot do: a regular file put in its
// place would have the same name.
TEST(MkimageUnwritableOut, LinkToNothingStaysALinkToNothing) {
    ImageDir dir;
    std::filesystem::create_symlink("images/GONE.BIN", dir.path() / "LINK.BIN");
    EXPECT_EQ(run_program({{ROMBURN_MKIMAGE_PATH, "LINK.BIN"}, dir.path(), {}, ""}).status, 1);
    // Has to hold before read_symlink, which throws when the path is not a link.
    ASSERT_TRUE(std::filesystem::is_symlink(dir.path() / "LINK.BIN"));
    EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "LINK.BIN"), "images/GONE.BIN");
    // exists follows the link, so it is false as long as the target is absent, even though the
    // link itself is there.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "LINK.BIN"));
}

// A write that fails part way (here at a file size limit of 36 KB, as on a
// full disk) ends 1 with the reason; an image already at OUT keeps every
// byte, and no temporary file is left beside it.
TEST(MkimageFailedWrite, ExistingImageKeptWhole) {
    ImageDir dir;
    // Differs from the image the run would write in its revision, its seed and the missing mark,
    // so even a partly replaced file would be noticed.
    const auto old_image = tools::build_image(65536, image::Layout::Standard, fields_of("QX", 0x00, 0x40, "1.00"), 7);
    dir.write("OUT.BIN", old_image);
    const auto outcome = mkimage_limited(dir, {"OUT.BIN", "--revision", "2.00"});
    // By default the system ends a process that writes past its file size limit with SIGXFSZ. The
    // tool must instead live on to report the error and tidy up; a negative status here holds the
    // signal's number.
    ASSERT_TRUE(outcome.exited) << "ended by signal " << -outcome.status;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "romburn-mkimage: OUT.BIN: cannot write: File too large; OUT.BIN is left as it was\n");
    // Compares every byte, since a file that was cut short or opened for writing in place would
    // keep its name.
    EXPECT_EQ(tools::read_file(dir.file("OUT.BIN")), old_image);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"OUT.BIN"});
}

// With nothing at the output before the run, the folder must be empty again afterwards: no partial
// image under the final name and no temporary file.
TEST(MkimageFailedWrite, NoFileWhereNoneWas) {
    ImageDir dir;
    const auto outcome = mkimage_limited(dir, {"NEW.BIN", "--size", "131072"});
    ASSERT_TRUE(outcome.exited) << "ended by signal " << -outcome.status;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "romburn-mkimage: NEW.BIN: cannot write: File too large; NEW.BIN is left as it was\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

// ---- replacing a file

std::filesystem::perms permissions(const std::string& path) {
    // status follows symbolic links, so this gives the permissions of the file led to. The mask
    // drops everything except the permission bits.
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

TEST(MkimageReplaces, AnExistingImageKeepingItsPermissions) {
    ImageDir dir;
    // The old image is twice as long as the new one and has another layout, drive code, revision
    // and seed, so old bytes left anywhere, including past the new end, would show.
    dir.write("OUT.BIN", tools::build_image(131072, image::Layout::N, fields_of("AB", 0x00, 0x80, "1.00"), 9));
    // Under the common umask of 022 a new file would get 0644, so 0640 shows that the old file's
    // permissions were carried over.
    ASSERT_EQ(::chmod(dir.file("OUT.BIN").c_str(), 0640), 0);
    const auto outcome = mkimage(dir, {"OUT.BIN"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(tools::read_file(dir.file("OUT.BIN")),
              with_mark(tools::build_image(65536, image::Layout::Standard, fields_of("QX", 0x00, 0x40, "2.00"), 1)));
    // Matters because a replacement made through a new temporary file would otherwise bring that
    // file's own permissions.
    EXPECT_EQ(permissions(dir.file("OUT.BIN")), static_cast<std::filesystem::perms>(0640));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"OUT.BIN"});
}

TEST(MkimageReplaces, ANewFileGetsTheUmasksPermissions) {
    ImageDir dir;
    ProgramRun run{{ROMBURN_MKIMAGE_PATH, "NEW.BIN"}, dir.path(), {}, ""};
    // Set in the child, because the umask belongs to the process and would otherwise stay changed
    // for the tests that follow. The usual 0666 for new files without the bits of 027 gives the
    // 0640 expected below.
    run.in_child = [] { ::umask(027); };
    const auto outcome = run_program(run);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(permissions(dir.file("NEW.BIN")), static_cast<std::filesystem::perms>(0640));
}

// Through a symbolic link the file it leads to is written; the link stays.
TEST(MkimageReplaces, TheFileALinkLeadsTo) {
    ImageDir dir;
    std::filesystem::create_directory(dir.path() / "images");
    dir.write("images/REAL.BIN", std::vector<std::uint8_t>(5, 0xAA));
    // A relative target is resolved from the link's own folder, so this leads to images/REAL.BIN
    // beside the link.
    std::filesystem::create_symlink("images/REAL.BIN", dir.path() / "LINK.BIN");
    const auto outcome = mkimage(dir, {"LINK.BIN", "--size", "4096"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Replacing the link itself with a regular file would leave REAL.BIN with its five old bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "LINK.BIN"));
    EXPECT_EQ(tools::read_file(dir.file("images/REAL.BIN")),
              with_mark(tools::build_image(4096, image::Layout::Standard, fields_of("QX", 0x00, 0x04, "2.00"), 1)));
    // The target's folder is the one to look in for a leftover temporary file, as it is not the
    // folder where the link stands.
    EXPECT_EQ(names_in(dir.path() / "images"), std::vector<std::string>{"REAL.BIN"});
}

// ---- the sample mark, as --help and the manual page give it

TEST(MkimageDocuments, TheSampleMarkItsBytesAndOffset) {
    ImageDir dir;
    const auto help = mkimage(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // The text is matched with its line breaks, so wrapping the help differently fails here even
    // if the words stay the same. The stated 57 bytes count the full stop at the end of the mark.
    EXPECT_NE(help.out.find("\nEvery image carries the sample mark: the 57 bytes of the ASCII text\n"
                            "  ROMBURN-MKIMAGE SAMPLE IMAGE: NOT FIRMWARE FOR ANY DRIVE.\n"
                            "at offset 0 (a shorter file carries the mark's first bytes)."),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("No option leaves\nthe mark out"), std::string::npos) << help.out;

    // The manual page is found from the README's folder, so both must stay in their places
    // relative to each other.
    const auto page = file_text(std::filesystem::path(ROMBURN_README_PATH).parent_path() / "man/romburn-mkimage.1");
    EXPECT_NE(page.find(".Ss The sample mark\n"), std::string::npos);
    // The page's source is compared, not its formatted output, which is why the mdoc macros around
    // the literal block are part of the expected text.
    EXPECT_NE(page.find("writes carries the sample mark: the 57 bytes of the ASCII text\n"
                        ".Bd -literal -offset indent\n"
                        "ROMBURN-MKIMAGE SAMPLE IMAGE: NOT FIRMWARE FOR ANY DRIVE.\n"
                        ".Ed\n"
                        ".Pp\n"
                        "at offset 0 of the file"),
              std::string::npos);
    EXPECT_NE(page.find("No option or environment variable leaves the mark out."), std::string::npos);
}

}  // namespace
}  // namespace romburn::test
