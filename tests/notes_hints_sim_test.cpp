// romburn-sim's notes where the updater's own text refuses an image, reads an
// option word that names no drive position, or rewrites the version the
// drive already has: standard output and the exit status exactly as without
// the notes, and the note, whole, on standard error.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using test::PrintTo;

// One run of romburn-sim: the image and drive to prepare, the command line, and the exact output
// to expect. The table below fills the members by position, so adding or moving one means changing
// every row.
struct HintCase {
    const char* name;
    // A length under 65536 cuts the image off inside or after a field. With 65485 bytes the last
    // offset is 65484 (0xFFCC), so only the first of the drive code's two bytes is there, and the
    // code counts as missing.
    std::size_t bytes;               // the image file's length
    image::Layout layout;            // where its fields are written
    // Stored second, after a low byte of 0x00, so 0x80 gives the word 0x8000. The word times four
    // is the number of bytes summed: 0x4000 asks for 65536 and 0x8000 for 131072, which is more
    // than a 64 KB file holds.
    std::uint8_t rom_size_high;      // the ROM size word's high byte
    std::vector<std::string> words;  // after the program's name
    // The image is built as version 2.00, so "2.00" here brings out the note about writing the
    // same version again.
    const char* drive_revision;      // the simulated drive's firmware version
    std::string out;
    // A refused image ends with 0, while a completed update ends with 64, the drive's final status
    // 0x40.
    int status;
    std::string err;  // without the program's name
};

class SimHints : public ::testing::TestWithParam<HintCase> {};

// Writes the image and the drive's own ROM into a fresh folder, runs the real program there, and
// compares both streams and the status in full, so a note that strayed onto standard output would
// fail the row.
TEST_P(SimHints, NoteOnStandardErrorAndTheTranscriptAsItWas) {
    const HintCase& c = GetParam();
    ImageDir dir;
    image::ImageFields fields = fields_for(image::kImage64K, "2.00");
    // Replaces whatever size fields_for chose, so that a row can pair a wrong size word with any
    // file length.
    fields.rom_size = {0x00, c.rom_size_high};
    dir.write("NEW.BIN", tools::build_image(c.bytes, c.layout, fields, 5));
    // The drive's layout follows the option word, not the row's layout member, so a row must keep
    // the two in step: N rows pass "/SMN". Any n in the word selects N. The size check comes first
    // because rows with only an image name have no words[1].
    const image::Layout drive_layout = c.words.size() > 1 && c.words[1].find_first_of("Nn") != std::string::npos
                                           ? image::Layout::N
                                           : image::Layout::Standard;
    // The drive's ROM is a full 64 KB image in every row, so a short length or odd size word
    // affects only the new image.
    dir.write("ROM.BIN",
              tools::build_image(image::kImage64K, drive_layout, fields_for(image::kImage64K, c.drive_revision), 9));
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), ROMBURN_SIM_PATH);
    std::vector<std::pair<std::string, std::string>> env{{"ROMBURN_SIM_ROM", dir.file("ROM.BIN")}};
    // Set only for an N drive; the other rows run with the simulator's default layout.
    if (drive_layout == image::Layout::N) env.emplace_back("ROMBURN_SIM_LAYOUT", "N");

    const auto outcome = run_program({words, dir.path(), env, ""});
    // Stops here if the program did not exit by itself, since its status would then mean nothing.
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, with_name("romburn-sim", c.err));
}

// Starts in lower case because it follows a semicolon in each refusal note.
const std::string kUntouched = "the drive's firmware was not touched.\n";
// The transcript of a run refused before "Executing!". It names 1.00 as the old version, so rows
// using it need a drive at 1.00.
const std::string kCalculating = console_to_calculating("1.00");
const std::string kUpdated = console_to_executing("1.00") + completion_report("2.00");
const std::string kCompleted = final_status_note(0x40);

// The word must be given as the note prints it, with control bytes already escaped: the ESC row
// passes a backslash followed by x1b, not the byte itself.
std::string unknown_option(const std::string& word, const std::string& selects) {
    return "the option \"" + word + "\" is none of /PM, /PS, /SM, /SS (each with N for the N layout); it selects the " +
           selects + ", and the run goes on.\n";
}

// Three groups: refused images, option words, and a drive already at the image's version. "/sm" is
// the counterpart to the unknown words: lower case is accepted and only the completion note
// appears. In the row cut at 57331 bytes, the size word at 57328 is whole but only one of the
// version's four bytes is left; that complaint does not end the run, so the load error follows and
// both notes are expected, in that order.
INSTANTIATE_TEST_SUITE_P(
    Notes, SimHints,
    ::testing::Values(
        HintCase{"DriveCodeBeyondTheEnd",
                 65485,
                 image::Layout::Standard,
                 0x40,
                 {"NEW.BIN"},
                 "1.00",
                 kCalculating + "Different type drive.\n",
                 0,
                 "the image is 65485 bytes long, so its drive code (2 bytes at offset 0xFFCC, standard layout) is "
                 "missing;\nan image holds 65536 or 131072 bytes; " +
                     kUntouched},
        HintCase{"RomSizeBeyondTheEndInTheNLayout",
                 57329,
                 image::Layout::N,
                 0x37,
                 {"NEW.BIN", "/SMN"},
                 "1.00",
                 kCalculating + "Invalid parameter(rom size) in CDB.\n",
                 0,
                 "the image is 57329 bytes long, so its ROM size word (2 bytes at offset 0xDFF0, N layout) is "
                 "missing;\nan image holds 65536 or 131072 bytes; " +
                     kUntouched},
        HintCase{"SumOverMoreThanTheFileHolds",
                 65536,
                 image::Layout::Standard,
                 0x80,
                 {"NEW.BIN"},
                 "1.00",
                 kCalculating + "Invalid parameter(sum check) in CDB.\n",
                 0,
                 "the ROM size word 0x8000 at offset 0xFFC6 (standard layout) asks for a byte sum over 131072 bytes, "
                 "but the image is 65536 bytes long;\na 64 KB image needs 0x4000 there, a 128 KB one 0x8000; " +
                     kUntouched},
        HintCase{"FirstLoadShort",
                 65500,
                 image::Layout::Standard,
                 0x00,
                 {"NEW.BIN"},
                 "1.00",
                 kCalculating + "first 64Kbyte data read error. \n",
                 0,
                 "the image is 65500 bytes long, but the drive takes the first 65536 bytes whole; " + kUntouched},
        HintCase{"VersionBeyondTheEndThenTheLoad",
                 57331,
                 image::Layout::N,
                 0x00,
                 {"NEW.BIN", "/SMN"},
                 "1.00",
                 kCalculating + "Invalid parameter(rom version) in CDB.\nfirst 64Kbyte data read error. \n",
                 0,
                 "the image is 57331 bytes long, so its version (4 bytes at offset 0xDFF2, N layout) is missing;\n"
                 "the image is 57331 bytes long, but the drive takes the first 65536 bytes whole; " +
                     kUntouched},
        // A control byte typed on the command line reaches the terminal
        // only escaped: ESC [ 2 J would clear the screen.
        HintCase{"ControlBytesInTheOption",
                 65536,
                 image::Layout::Standard,
                 0x40,
                 {"NEW.BIN", "\x1b[2J"},
                 "1.00",
                 kUpdated,
                 64,
                 unknown_option("\\x1b[2J", "secondary master, standard layout") + kCompleted},
        HintCase{"ControlByteInTheImageName",
                 65536,
                 image::Layout::Standard,
                 0x40,
                 {"N\aW.BIN"},
                 "1.00",
                 kCalculating + " binary file open error.\n",
                 0,
                 "cannot open the image \"N\\x07W.BIN\": No such file or directory;\n" + kUntouched},
        HintCase{"DashOption",
                 65536,
                 image::Layout::Standard,
                 0x40,
                 {"NEW.BIN", "-v"},
                 "1.00",
                 kUpdated,
                 64,
                 unknown_option("-v", "secondary master, standard layout") + kCompleted},
        HintCase{"UnknownSlashWord",
                 65536,
                 image::Layout::Standard,
                 0x40,
                 {"NEW.BIN", "/XX"},
                 "1.00",
                 kUpdated,
                 64,
                 unknown_option("/XX", "secondary master, standard layout") + kCompleted},
        HintCase{"SecondaryWithoutDevice",
                 65536,
                 image::Layout::Standard,
                 0x40,
                 {"NEW.BIN", "/sx"},
                 "1.00",
                 kUpdated,
                 64,
                 unknown_option("/sx", "secondary master, standard layout") + kCompleted},
        HintCase{"KnownWordsHaveNoNote",
                 65536,
                 image::Layout::Standard,
                 0x40,
                 {"NEW.BIN", "/sm"},
                 "1.00",
                 kUpdated,
                 64,
                 kCompleted},
        HintCase{"DriveAlreadyHasTheVersion",
                 65536,
                 image::Layout::Standard,
                 0x40,
                 {"NEW.BIN"},
                 "2.00",
                 console_to_executing("2.00") + completion_report("2.00"),
                 64,
                 "the drive already reports 2.00, the image's version; writing it again.\n" + kCompleted}),
    CaseName());

}  // namespace
}  // namespace romburn::test
