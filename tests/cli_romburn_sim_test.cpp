// romburn-sim as a person runs it: the whole transcript on standard output,
// notes on standard error, the exit status, and the simulated drive's ROM
// file before and after.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sample_image.h"
#include "support/sim_run.h"
#include "support/usage_screen.h"

namespace romburn::test {
namespace {

using test::PrintTo;

// The whole transcript of the two runs that find no ATAPI drive at the chosen position; their
// notes on standard error tell the positions apart.
const std::string kNoSignature = kBanner + kNoSignatureReport;

// gtest builds a new fixture object for each test, so each has its own dir_, and a ROM.BIN or
// NEW.BIN left by one test is not seen by another.
class RomburnSim : public ::testing::Test {
protected:
    // Runs romburn-sim inside dir_, which is why the tests can pass bare file names. The words are
    // the arguments alone. Whatever is given as input lies on standard input from the start, where
    // the simulator takes it for key presses.
    ProgramOutcome run(std::vector<std::string> words, std::vector<std::pair<std::string, std::string>> env = {},
                       std::string input = "") {
        // The program's path has to come first, as argv[0]. The vector is a copy, so the words of
        // a shared test parameter stay as they were.
        words.insert(words.begin(), ROMBURN_SIM_PATH);
        return run_program({words, dir_.path(), std::move(env), std::move(input)});
    }

    ImageDir dir_;
};

std::string sim(const std::string& notes) { return with_name("romburn-sim", notes); }

// The limit covers everything in the name's place: FIRMWARE.BIN has exactly 12 characters and
// would fit, but FIRMWARE.BIN/? has 14 and is refused.
const std::string kLongName = "The image file name is longer than 12 characters; nothing was done.\n";

// The note after "Diagnostics Error!" where the sim shows the zeros that
// were written before the reset (a disk, or no device beside one).
std::string no_drive(const std::string& tried, const std::string& others) {
    // The text has two lines, and only the first gets the program's name in front. The caller
    // gives the tried position and the other three as finished text, so a wrong list in the
    // program cannot be repeated here by the same computation.
    return "no ATAPI drive at the " + tried +
           ": after the reset Byte Count High and Low held 0x00 0x00 (an ATA hard disk there, or no device beside "
           "another on the cable), not the "
           "ATAPI signature 0xEB 0x14;\nthe other positions are " +
           others + "; the drive's firmware was not touched.\n";
}

// One command line with the three results that are compared whole. The name labels the case for
// CaseName(), and gtest needs such labels to be unique within the suite.
struct EndedRun {
    const char* name;
    std::vector<std::string> words;
    std::string out;
    int status;
    std::string err;  // exact standard error
};

// RomburnSim already derives from ::testing::Test, so only WithParamInterface is added for
// GetParam(); TestWithParam would bring in a second Test base.
class RomburnSimEndedRun : public RomburnSim, public ::testing::WithParamInterface<EndedRun> {};

TEST_P(RomburnSimEndedRun, PrintsExactlyThisAndEndsWithItsStatus) {
    const EndedRun& c = GetParam();
    // The image exists for each case, so a run that names NEW.BIN cannot fail for want of it.
    // MissingImage asks for OLD.BIN, which is not written.
    dir_.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00")));
    // A folder whose name fits the 12 characters, so that ImageIsAFolder gets past the name check
    // and fails at the open.
    std::filesystem::create_directory(dir_.path() / "DIR.BIN");
    const auto outcome = run(c.words);
    // An exit status means something only if the program ended by itself, so this check stops the
    // test before the status is compared.
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
}

// Status 0 is no sign of success in this table: help, refused arguments and an image that cannot
// be opened all end with it. The transcript and the note tell them apart, and a completed update
// ends with 64 instead.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RomburnSimEndedRun,
    ::testing::Values(EndedRun{"Help", {"/?"}, usage_screen(), 0, sim(kUsageNote)},
                      EndedRun{"HelpInsideTheName", {"NEW/?", "/PM"}, usage_screen(), 0, sim(kUsageNote)},
                      EndedRun{"NoArgument", {}, " Error\n ", 0, ""},
                      EndedRun{"NameTooLong", {"NEWFIRMWARE.BIN"}, "", 0, sim(kLongName)},
                      // refused before the help test: the name does not fit its field
                      EndedRun{"LongNameAskingForHelp", {"FIRMWARE.BIN/?"}, "", 0, sim(kLongName)},
                      EndedRun{"LongPathToAShortName",
                               {"/home/tech/NEW.BIN"},
                               "",
                               0,
                               sim(kLongName + "it is a path: change to the image's folder (cd /home/tech) and give "
                                               "its name alone (NEW.BIN).\n")},
                      EndedRun{"OptionTooLong",
                               {"NEW.BIN", "/SSNN"},
                               "",
                               0,
                               sim("The option is longer than 4 characters; nothing was done.\n")},
                      EndedRun{"AtaDiskAtPrimaryMaster",
                               {"NEW.BIN", "/PM"},
                               kNoSignature,
                               238,
                               sim(no_drive("primary master (/PM, ports 0x1F0-0x1F7)",
                                            "/PS (primary slave), /SM (secondary master), /SS (secondary slave)"))},
                      EndedRun{"EmptySecondarySlave",
                               {"NEW.BIN", "/SS"},
                               kNoSignature,
                               238,
                               sim(no_drive("secondary slave (/SS, ports 0x170-0x177)",
                                            "/PM (primary master), /PS (primary slave), /SM (secondary master)"))},
                      EndedRun{"MissingImage",
                               {"OLD.BIN"},
                               console_to_calculating("1.00") + " binary file open error.\n",
                               0,
                               sim("cannot open the image \"OLD.BIN\": No such file or directory;\n"
                                   "the drive's firmware was not touched.\n")},
                      EndedRun{"ImageIsAFolder",
                               {"DIR.BIN"},
                               console_to_calculating("1.00") + " binary file open error.\n",
                               0,
                               sim("cannot open the image \"DIR.BIN\": not a regular file;\n"
                                   "the drive's firmware was not touched.\n")}),
    CaseName());

// No ROMBURN_SIM_ROM is set, so the simulator uses a drive of its own, whose firmware starts at
// revision 1.00.
TEST_F(RomburnSim, UpdatesTheBuiltInDrive) {
    dir_.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00")));
    const auto outcome = run({"NEW.BIN"});
    EXPECT_EQ(outcome.out, updated("1.00", "2.00"));
    EXPECT_EQ(outcome.err, test::with_name("romburn-sim", test::final_status_note(0x40)));
    // 64 is 0x40, the same value from which the expected note is built.
    EXPECT_EQ(outcome.status, 64);
}

TEST_F(RomburnSim, RomFileTakesTheNewImageOnlyAfterASuccessfulUpdate) {
    const auto old_rom = tools::build_image(131072, image::Layout::N, fields_for(image::kImage128K, "1.10"), 3);
    const auto image = tools::build_image(131072, image::Layout::N, fields_for(image::kImage128K, "3.01"), 4);
    dir_.write("ROM.BIN", old_rom);
    dir_.write("NEW.BIN", image);
    // The simulated drive has to match the option /psn used below: PS is the position and N the
    // layout. The option is written in small letters, the settings in capitals.
    const std::vector<std::pair<std::string, std::string>> at_primary_slave_n{
        {"ROMBURN_SIM_ROM", dir_.file("ROM.BIN")}, {"ROMBURN_SIM_LAYOUT", "N"}, {"ROMBURN_SIM_AT", "PS"}};

    // Adds the fault to a copy, so the second run can use the same settings without it.
    auto with = [&](const char* fault) {
        auto env = at_primary_slave_n;
        env.emplace_back("ROMBURN_SIM_FAULT", fault);
        return env;
    };
    const auto failed = run({"NEW.BIN", "/psn"}, with("write-fails"));
    EXPECT_EQ(failed.status, 65);
    // The whole file is compared, so even a partly written ROM would show.
    EXPECT_EQ(tools::read_file(dir_.file("ROM.BIN")), old_rom);

    const auto done = run({"NEW.BIN", "/psn"}, at_primary_slave_n);
    EXPECT_EQ(done.out, updated("1.10", "3.01"));
    EXPECT_EQ(done.status, 64);
    EXPECT_EQ(tools::read_file(dir_.file("ROM.BIN")), image);
}

// The simulated PC takes romburn-mkimage's samples as any image: the demo
// and the dry runs update its drive with them, mark and all.
TEST_F(RomburnSim, UpdatesTheDriveWithASampleFromRomburnMkimage) {
    // The old ROM goes into a file, rather than using the built-in drive, so that its bytes can be
    // read back after the update.
    const auto old_rom = tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "1.00"), 5);
    dir_.write("ROM.BIN", old_rom);
    make_sample(dir_, {"SAMPLE.BIN", "--size", "65536", "--drive", "QX", "--revision", "2.00"});
    const auto sample = tools::read_file(dir_.file("SAMPLE.BIN"));
    // Makes sure that the sample really starts with its mark; without it the run would show
    // nothing about marked images.
    ASSERT_EQ(std::string(sample.begin(), sample.begin() + kSampleMarkBytes), kSampleMarkText);
    const auto outcome = run({"SAMPLE.BIN"}, {{"ROMBURN_SIM_ROM", dir_.file("ROM.BIN")}});
    EXPECT_EQ(outcome.out, updated("1.00", "2.00"));
    EXPECT_EQ(outcome.err, test::with_name("romburn-sim", test::final_status_note(0x40)));
    EXPECT_EQ(outcome.status, 64);
    // The ROM must equal the sample to the last byte, so the mark has been flashed along with the
    // rest.
    EXPECT_EQ(tools::read_file(dir_.file("ROM.BIN")), sample);
}

// A byte waiting on standard input is a key press. It stays pending, so it
// ends the first busy wait that sees BSY: the one after the INQUIRY packet,
// with nothing more printed and the drive's flash untouched.
TEST_F(RomburnSim, KeyWaitingFromTheStartEndsTheFirstBusyPass) {
    const auto old_rom = tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "1.00"), 5);
    dir_.write("ROM.BIN", old_rom);
    dir_.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00")));
    const auto outcome = run({"NEW.BIN"}, {{"ROMBURN_SIM_ROM", dir_.file("ROM.BIN")}}, "x");
    // The transcript stops after "Old " because the version that completes the line comes from the
    // INQUIRY answer, which the key cut off.
    EXPECT_EQ(outcome.out, kBanner + "Old ");
    EXPECT_EQ(outcome.err,
              "\nromburn-sim: a key ended the run while it was waiting for the drive's answer to INQUIRY; the "
              "flash-write command had not been sent, so the drive's firmware is unchanged.\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(tools::read_file(dir_.file("ROM.BIN")), old_rom);
}

// Here the program's own time limit ends the run, not a key: the first note offers the key, and
// the second reports that the 10 seconds are over.
TEST_F(RomburnSim, DriveThatNeverAsksForThePacketStopsWithANote) {
    dir_.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00")));
    const auto outcome = run({"NEW.BIN"}, {{"ROMBURN_SIM_FAULT", "no-packet-drq"}});
    EXPECT_EQ(outcome.out, kBanner + "Old ");
    // Only the first note starts with a line break, which closes the unfinished "Old " line on a
    // terminal; the second already begins on a fresh line.
    EXPECT_EQ(outcome.err,
              "\nromburn-sim: still waiting for the drive's answer to INQUIRY; a key ends the wait and the run.\n"
              "romburn-sim: The drive did not raise DRQ within 10 seconds; the run was stopped.\n");
    EXPECT_EQ(outcome.status, 0);
}

}  // namespace
}  // namespace romburn::test
