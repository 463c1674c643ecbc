// Which files of the floppy the medium offers as images, and how it lists
// the others: only a file of an image's size, not one byte repeated, not a
// sample, read whole and taken by romburn's own image steps gets a number;
// every other file is listed once with its reason, and a name's control
// bytes never reach the screen as they are.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/sample_mark.h"
#include "support/medium_screens.h"

namespace romburn::test {
namespace {

// One file that must be refused. The test writes `bytes` under the name `file` beside a good
// image, runs the flow and looks for `listed` word for word. `name` becomes part of the gtest case
// name, so it must be unique in the suite and hold only letters, digits or underscores.
struct ListedCase {
    const char* name;
    std::string file;
    std::vector<std::uint8_t> bytes;
    // Its last line must end with a newline: the test appends "\nImage number", and the two
    // newlines together give the blank line before the question.
    const char* listed;  // the whole listing line(s) under "Files not offered:"
};

// Starts from the same image the flow accepts as QX200.BIN, so the mark alone is what gets this
// file refused.
std::vector<std::uint8_t> sample_marked() {
    std::vector<std::uint8_t> bytes = sample_image("2.00");
    image::write_sample_mark(bytes);
    return bytes;
}

// The parentheses pick the count-and-value constructor; braces would ask for a list of two
// elements.
std::vector<std::uint8_t> with_byte(std::size_t size, std::uint8_t value) {
    return std::vector<std::uint8_t>(size, value);
}

// The serial console of a medium whose image place is `dir` (the floppy),
// after the person switches the PC off at the first question.
std::string screens_of(const ImageDir& dir, FakeMediumSystem& system) {
    // The place and the typed answer must both be set before run_flow, which uses them as it runs.
    system.add_place(dir.path().string(), "on the floppy");
    system.type("off\r");
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot
    // stand in a function that returns a string.
    EXPECT_EQ(run_flow(system), FlowEnd::PoweredOff);
    return system.serial();
}

class MediumImagesNotOffered : public ::testing::TestWithParam<ListedCase> {};

TEST_P(MediumImagesNotOffered, ListedOnceWithItsReasonAndNeverNumbered) {
    const ListedCase& c = GetParam();
    ImageDir dir;
    // The good image keeps number 1 taken and the question at "[1]", so a refused file that got a
    // number would change the expected text.
    dir.write("QX200.BIN", sample_image("2.00"));
    dir.write(c.file, c.bytes);
    FakeMediumSystem system;
    const std::string serial = screens_of(dir, system);
    // One unbroken string from the heading to the question: a second numbered image, a repeated
    // refusal or an extra line anywhere between them makes the search fail.
    EXPECT_NE(serial.find("\nFirmware images:\n"
                          "  1  QX200.BIN     version 2.00   64 KB  on the floppy\n"
                          "Files not offered:\n" +
                          std::string(c.listed) + "\nImage number [1], or OFF"),
              std::string::npos)
        << serial;
}

// The two filled files have accepted sizes, 65536 and 131072 bytes, so only their content can
// refuse them. SHORT.BIN is one byte under 65536 and also a single repeated byte, yet the size is
// the reason expected. The last case has good content and a bad name: ESC [2J would clear a
// terminal, so the listing must show the ESC as the four characters \x1B.
INSTANTIATE_TEST_SUITE_P(
    Files, MediumImagesNotOffered,
    ::testing::Values(ListedCase{"AllZeros", "ZEROS.BIN", with_byte(65536, 0x00),
                                 "  ZEROS.BIN     on the floppy: not an image: all zeros\n"},
                      ListedCase{"Erased128K", "ERASED.BIN", with_byte(131072, 0xFF),
                                 "  ERASED.BIN    on the floppy: not an image: every byte is FFh\n"},
                      ListedCase{"Sample", "SAMPLE.BIN", sample_marked(),
                                 "  SAMPLE.BIN    on the floppy: not an image: a sample made by romburn-mkimage,\n"
                                 "                  not firmware (the drive's maker has its firmware)\n"},
                      ListedCase{"OneByteShort", "SHORT.BIN", std::vector<std::uint8_t>(65535, 0x5A),
                                 "  SHORT.BIN     on the floppy: not an image: 65535 bytes (an image has 65536 or\n"
                                 "                  131072)\n"},
                      ListedCase{"ControlBytesInTheName", "E\x1b[2JX.BIN", sample_image("2.00"),
                                 "  E\\x1B[2JX.BIN  on the floppy: its name holds a control byte or a byte outside\n"
                                 "                  ASCII: rename it\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MediumImages, AReadErrorIsTheFilesNotAMissingField) {
    ImageDir dir;
    dir.write("QX200.BIN", sample_image("2.00"));
    dir.write("BAD.BIN", sample_image("3.00"));
    FakeMediumSystem system;
    // Keyed by the file's full path, so QX200.BIN still reads. The expected line counts 32768 of
    // 65536 bytes, a failure halfway through the file, and must give the error and not a verdict
    // on the image's content.
    system.fail_reads_of(dir.file("BAD.BIN"), "Input/output error");
    EXPECT_NE(screens_of(dir, system)
                  .find("Files not offered:\n"
                        "  BAD.BIN       on the floppy: cannot be read (Input/output error, 32768 of\n"
                        "                  65536 bytes read)\n"),
              std::string::npos)
        << system.serial();
}

TEST(MediumImages, AnOddRomSizeWordIsOfferedWithAWarning) {
    ImageDir dir;
    std::vector<std::uint8_t> odd = sample_image("2.00");
    // ROM size word 0x2000: romburn sums 32 KB and sends 64 KB.
    odd[image::kStdOffsets.rom_size] = 0x00;
    // The word is stored low byte first: 0x00 and then 0x20 make 0x2000, while the other order
    // would make 0x0020.
    odd[image::kStdOffsets.rom_size + 1] = 0x20;
    dir.write("ODD.BIN", odd);
    FakeMediumSystem system;
    // The warning runs straight into the question, so this also checks that no "Files not
    // offered:" heading appears when no file was refused.
    EXPECT_NE(screens_of(dir, system)
                  .find("\nFirmware images:\n"
                        "  1  ODD.BIN       version 2.00   64 KB  on the floppy\n"
                        "     warning: its ROM size word is 0x2000, neither 0x4000 (64 KB) nor 0x8000\n"
                        "              (128 KB): make sure it is the maker's image for this drive\n"
                        "\nImage number [1], or OFF"),
              std::string::npos)
        << system.serial();
}

// Each place's images in the byte order of their names, whatever order the
// folder lists them in; the places in their own order.
TEST(MediumImages, NumberedInNameOrderWithinEachPlace) {
    ImageDir first;
    ImageDir second;
    // Written out of order on purpose. Byte order puts '.' (2Eh) before '0' (30h) before 'A'
    // (41h), hence QX1.BIN, QX10.BIN, QX1A.BIN; QX10 comes before QX9 because digits are not
    // compared as numbers; '_' (5Fh) falls between 'Z' and 'q'. QX1.BIN and qx1.bin are two files
    // only where the file system tells case apart.
    for (const char* name : {"QX9.BIN", "QX10.BIN", "qx1.bin", "QX1.BIN", "A.BIN", "Z.BIN", "QX1A.BIN", "_.BIN"}) {
        first.write(name, sample_image("2.00"));
    }
    // A.BIN is in both places and must be listed twice, as 1 and as 9: names are sorted within a
    // place, not merged across them.
    second.write("B.BIN", sample_image("2.00"));
    second.write("A.BIN", sample_image("2.00"));
    FakeMediumSystem system;
    // The order of these two calls sets the numbering: the first place takes 1 to 8 and the second
    // goes on with 9 and 10.
    system.add_place(first.path().string(), "on this medium");
    system.add_place(second.path().string(), "on the floppy");
    system.type("off\r");
    EXPECT_EQ(run_flow(system), FlowEnd::PoweredOff);
    EXPECT_NE(system.serial().find("\nFirmware images:\n"
                                   "  1  A.BIN         version 2.00   64 KB  on this medium\n"
                                   "  2  QX1.BIN       version 2.00   64 KB  on this medium\n"
                                   "  3  QX10.BIN      version 2.00   64 KB  on this medium\n"
                                   "  4  QX1A.BIN      version 2.00   64 KB  on this medium\n"
                                   "  5  QX9.BIN       version 2.00   64 KB  on this medium\n"
                                   "  6  Z.BIN         version 2.00   64 KB  on this medium\n"
                                   "  7  _.BIN         version 2.00   64 KB  on this medium\n"
                                   "  8  qx1.bin       version 2.00   64 KB  on this medium\n"
                                   "  9  A.BIN         version 2.00   64 KB  on the floppy\n"
                                   "  10  B.BIN         version 2.00   64 KB  on the floppy\n"),
              std::string::npos)
        << system.serial();
}

TEST(MediumImages, AFloppyThatCannotBeReadIsSaidSoNeverNoImages) {
    ImageDir dir;
    FakeMediumSystem system;
    // Given as one line without a final period; the expected screen wraps it, ends the sentence
    // and adds the advice to try another drive.
    system.set_places_problem(
        "the floppy could not be read (Input/output error); this PC gives the system 4468 KB "
        "of memory");
    // With no image to number, this answers the "Press Enter to look again" prompt.
    system.type("off\r");
    EXPECT_EQ(run_flow(system), FlowEnd::PoweredOff);
    const std::string& serial = system.serial();
    EXPECT_NE(serial.find("\nFirmware images:\n"
                          "  none could be read: the floppy could not be read (Input/output error); this PC\n"
                          "    gives the system 4468 KB of memory. Try the floppy in another drive, or\n"
                          "    write it again.\n"
                          "\nPress Enter to look again, or type OFF to switch the PC off: off\n"),
              std::string::npos)
        << serial;
    // Advice to copy a file would tell the person the floppy was read and found empty, which is
    // not known here.
    EXPECT_EQ(serial.find("copy an image file"), std::string::npos);
    EXPECT_EQ(serial.find("Image number"), std::string::npos);
}

}  // namespace
}  // namespace romburn::test
