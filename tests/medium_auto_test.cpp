// The unattended (--auto) medium on the simulated PC: the serial console's
// contract for a fleet's logs (romburn's transcript as it comes, every other
// line of the run beginning with "romburn: ", then "romburn exit status: N"),
// the power-off after the documented pause for 64, and the result kept
// until a key for every other status.
#include <gtest/gtest.h>

#include <string>

#include "sim/sim_platform.h"
#include "support/medium_screens.h"
#include "support/screen_model.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

// The progress lines of a send on the serial console, counted from 1. The total is fixed at 16, so
// a call with 16 stands for a complete send of the 64 KB sample image.
std::string blocks_sent(int blocks) {
    std::string lines;
    for (int k = 1; k <= blocks; ++k) lines += "romburn: sending block " + std::to_string(k) + " of 16\n";
    return lines;
}

const std::string kTranscriptStart =
    "Flash Rom write program Revision : '97 Apr.21\n"
    "Old F/W Version =  1.00\n"
    "Calculating!\n"
    "Executing!\n";

// There is no line break at the end, so ends_with on this text fails as soon as anything is
// printed after the question.
const std::string kSwitchOffKey = "Press a key to switch the PC off. ";

// An unattended PC with one good image on its medium. dir is declared before system, so the folder
// is built first and destroyed last; keep that order, because system is given the folder's path.
struct AutoMedium {
    explicit AutoMedium(sim::SimSetup setup, const std::string& words) : system(std::move(setup)) {
        dir.write("QX200.BIN", sample_image("2.00"));
        system.add_place(dir.path().string(), "on this medium");
        // The words are an image name and, after a blank, an optional option word, such as
        // "QX200.BIN /SM".
        system.set_auto(words);
    }
    ImageDir dir;
    FakeMediumSystem system;
};

// The drive's restart time is replaced by a short one. Tests also pass the same setup to
// reference_transcript, so that both runs meet an identical drive.
sim::SimSetup with_fault(sim::Fault fault) {
    sim::SimSetup setup;
    setup.drive.fault = fault;
    setup.drive.timing.restart_ns = kQuickRestartNs;
    return setup;
}

TEST(MediumAuto, SerialConsoleOfARunTo65AndTheResultWaitsForAKey) {
    AutoMedium medium(with_fault(sim::Fault::WriteFails), "QX200.BIN");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    EXPECT_FALSE(medium.system.powered_off());
    // The whole console text is compared, so an extra or a missing line fails too. The escape
    // sequences are romburn's own cursor moves, passed on raw. The note after the dump follows
    // from its bytes: in 7000 0400 ... 0c00, byte 2 is 04h, the sense key Hardware Error, and
    // bytes 12 and 13 are 0Ch and 00h, the ASC and ASCQ.
    EXPECT_EQ(medium.system.serial(),
              kClear + "ROMBURN " + ROMBURN_VERSION + " boot medium, unattended run.\n\n" + default_positions("1.00") +
                  qx200_screen("on this medium", "no option word") +
                  "The drive at secondary master reports version 1.00 now.\n"
                  "\nromburn QX200.BIN\n" +
                  kRunStart + kTranscriptStart + blocks_sent(16) +
                  "Flash Rom Write 41h ERR!!\n"
                  "\x1b[3;1H\x1b[K: Reqest Sense data is \n"
                  "0001 0203 0405 0607 0809 0A0B 0C0D 0E0F 1011 1213 1415 1617 1819 1A1B 1C1D 1E1F\n"
                  "\x1b[5;1H7000 0400 0000 000a 0000 0000 0c00 0000 0000 \n"
                  "romburn: the drive reports: Hardware Error: Write error (ASC 0Ch, ASCQ 00h)\n"
                  "romburn: the drive ended the write with status 41h: it refused or failed the write. Its old "
                  "firmware is probably intact only if it refused the command; if it failed while writing, its "
                  "firmware may be incomplete: keep the drive powered and run a new update.\n"
                  "romburn exit status: 65\n"
                  "The drive ended the write with status 41h (\"Flash Rom Write 41h ERR!!\"): it\n"
                  "refused or failed the write. Its old firmware is probably intact only if it\n"
                  "refused the command; if it failed while writing, its firmware may be incomplete:\n"
                  "keep the drive powered and run a new update. The drive's reason is in the lines\n"
                  "above.\n" +
                  kSwitchOffKey);
}

TEST(MediumAuto, TheKeyThatEndsTheResultSwitchesThePcOff) {
    AutoMedium medium(with_fault(sim::Fault::WriteFails), "QX200.BIN");
    medium.system.type("x");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::PoweredOff);
    EXPECT_TRUE(medium.system.serial().ends_with(kSwitchOffKey + "\nSwitching the PC off.\n"));
    // No timed pause was asked for, so the key alone led to the power-off; keys_left shows that
    // the key was really consumed.
    EXPECT_TRUE(medium.system.pauses().empty());
    EXPECT_EQ(medium.system.keys_left(), 0u);
}

TEST(MediumAuto, After64ThePcSwitchesOffAfterTheDocumentedPauseWithoutAKey) {
    AutoMedium medium(with_fault(sim::Fault::None), "QX200.BIN /SM");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::PoweredOff);
    // The braces make a vector with the single element 10: exactly one pause, of the length that
    // the closing text announces.
    EXPECT_EQ(medium.system.pauses(), std::vector<unsigned>{10});
    EXPECT_TRUE(medium.system.sim().drive().flash_programmed());
    const std::string& serial = medium.system.serial();
    const std::string run = kRunStart + kTranscriptStart + blocks_sent(16) +
                            "Result F/W Version =  2.00\n"
                            "Flash Rom Write complete!!\n"
                            "\n\n"
                            "romburn: the drive ended the write with status 40h: it took the new firmware and "
                            "restarted with it (its revision follows \"Result\").\n"
                            "romburn exit status: 64\n"
                            "The update is complete: the drive took the new firmware and restarted with it;\n"
                            "its new version is shown after \"Result\".\n"
                            "The PC switches itself off in 10 seconds.\n"
                            "Switching the PC off.\n";
    EXPECT_TRUE(serial.ends_with(run)) << serial;
    // The command line is echoed with its option word directly before the run's fresh screen. The
    // ends_with above starts at that screen and would not notice a wrong echo.
    EXPECT_NE(serial.find("\nromburn QX200.BIN /SM\n" + kRunStart), std::string::npos);
}

struct WaitCase {
    const char* name;
    sim::Fault fault;
    const char* words;
    int status;
};

class MediumAutoWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(MediumAutoWaits, EveryStatusBut64WaitsForAKeyAndEveryRunLineIsRomburnsOrMarked) {
    const WaitCase& c = GetParam();
    AutoMedium medium(with_fault(c.fault), c.words);
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    EXPECT_FALSE(medium.system.powered_off());
    const std::string& serial = medium.system.serial();
    const std::string status_line = "romburn exit status: " + std::to_string(c.status) + "\n";
    // The status is checked through this search: status_line holds the expected number, so another
    // status leaves end at npos. Both asserts must stop the test, since the substr below
    // calculates with the two positions.
    const std::size_t start = serial.find(kRunStart);
    const std::size_t end = serial.find(status_line);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(serial.ends_with(kSwitchOffKey));
    // The run's lines: romburn's whole transcript, or the medium's and the
    // back end's lines marked "romburn: ".
    const std::string run = serial.substr(start + kClear.size(), end - start - kClear.size());
    const std::string words = c.words;
    // "QX200.BIN /SM" has its blank at 9, which gives "QX200.BIN" and "/SM". "NONE.BIN" has none:
    // substr up to npos keeps the whole word, and the empty option becomes nullptr below.
    const std::size_t blank = words.find(' ');
    const std::string image = words.substr(0, blank);
    const std::string option = blank == std::string::npos ? std::string() : words.substr(blank + 1);
    // Once the marked notes are taken out, the rest must equal what romburn prints in a reference
    // run with the same fault, option and image. An unmarked line from the medium would remain and
    // break the match.
    EXPECT_EQ(without_notes(run),
              reference_transcript(with_fault(c.fault), option.empty() ? nullptr : option.c_str(), image.c_str()))
        << run;
    ScreenModel screen;
    screen.feed(medium.system.screen());
    EXPECT_EQ(screen.overflows(), std::vector<std::string>{});
}

// Status 0 is among the waiting cases: a missing image ends with it, so 0 does not mean that the
// drive was updated.
INSTANTIATE_TEST_SUITE_P(Statuses, MediumAutoWaits,
                         ::testing::Values(WaitCase{"WriteFails65", sim::Fault::WriteFails, "QX200.BIN", 65},
                                           WaitCase{"Status50Gives255", sim::Fault::Status50, "QX200.BIN /SM", 255},
                                           WaitCase{"NoDriveAtPrimarySlave238", sim::Fault::None, "QX200.BIN /PS", 238},
                                           WaitCase{"MissingImage0", sim::Fault::None, "NONE.BIN", 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace romburn::test
