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
    EXPECT_EQ(medium.system.serial(),
              kClear + "ROMBURN " + ROMBURN_VERSION + " boot medium, unattended run.\n\n" + default_positions("1.00") +
                  sm_drive_lines("1.00", "on this medium") + qx200_screen("no option word") + "\nromburn QX200.BIN\n" +
                  kRunStart + kTranscriptStart + blocks_sent(16) +
                  "Flash Rom Write 41h ERR!!\n"
                  "\x1b[3;1H\x1b[K: Reqest Sense data is \n"
                  "0001 0203 0405 0607 0809 0A0B 0C0D 0E0F 1011 1213 1415 1617 1819 1A1B 1C1D 1E1F\n"
                  "\x1b[5;1H7000 0400 0000 000a 0000 0000 0c00 0000 0000 \n"
                  "romburn: the drive reports: Hardware Error: Write error (ASC 0Ch, ASCQ 00h)\n"
                  "romburn: the drive ended the write with status 41h after taking 16 of the image's 16 blocks; "
                  "it did not say it refused the command, so its firmware may be incomplete: keep the drive "
                  "powered and run the update again with the same image.\n"
                  "romburn firmware: unknown\n"
                  "romburn exit status: 65\n"
                  "The drive's firmware is unknown: it may be incomplete. Keep the drive and the PC\n"
                  "switched on and run the update again with the same image. If it fails again,\n"
                  "leave the drive as it is and ask its maker: a drive with incomplete firmware may\n"
                  "not start.\n" +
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
    EXPECT_EQ(medium.system.pauses(), std::vector<unsigned>{10});
    EXPECT_TRUE(medium.system.sim().drive().flash_programmed());
    const std::string& serial = medium.system.serial();
    const std::string run = kRunStart + kTranscriptStart + blocks_sent(16) +
                            "Result F/W Version =  2.00\n"
                            "Flash Rom Write complete!!\n"
                            "\n\n"
                            "romburn: the drive ended the write with status 40h: it took the new firmware and "
                            "restarted with it (its revision follows \"Result\").\n"
                            "romburn firmware: updated\n"
                            "romburn exit status: 64\n"
                            "The drive's firmware is updated: the drive took the new firmware and restarted\n"
                            "with version 2.00. You may switch the PC off.\n"
                            "The PC switches itself off in 10 seconds.\n"
                            "Switching the PC off.\n";
    EXPECT_TRUE(serial.ends_with(run)) << serial;
    EXPECT_NE(serial.find("\nromburn QX200.BIN /SM\n" + kRunStart), std::string::npos);
}

struct WaitCase {
    const char* name;
    sim::Fault fault;
    const char* words;
    int status;
    const char* firmware;  // the verdict of the "romburn firmware: " line
};

class MediumAutoWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(MediumAutoWaits, EveryStatusBut64WaitsForAKeyAndEveryRunLineIsRomburnsOrMarked) {
    const WaitCase& c = GetParam();
    AutoMedium medium(with_fault(c.fault), c.words);
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    EXPECT_FALSE(medium.system.powered_off());
    const std::string& serial = medium.system.serial();
    // A fleet's two lines after the run: the verdict, then the status.
    const std::string status_line =
        std::string("romburn firmware: ") + c.firmware + "\nromburn exit status: " + std::to_string(c.status) + "\n";
    const std::size_t start = serial.find(kRunStart);
    const std::size_t end = serial.find(status_line);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(serial.ends_with(kSwitchOffKey));
    // The run's lines: romburn's whole transcript, or the medium's and the
    // back end's lines marked "romburn: ".
    const std::string run = serial.substr(start + kClear.size(), end - start - kClear.size());
    const std::string words = c.words;
    const std::size_t blank = words.find(' ');
    const std::string image = words.substr(0, blank);
    const std::string option = blank == std::string::npos ? std::string() : words.substr(blank + 1);
    EXPECT_EQ(without_notes(run),
              reference_transcript(with_fault(c.fault), option.empty() ? nullptr : option.c_str(), image.c_str()))
        << run;
    ScreenModel screen;
    screen.feed(medium.system.screen());
    EXPECT_EQ(screen.overflows(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, MediumAutoWaits,
    ::testing::Values(WaitCase{"WriteFails65", sim::Fault::WriteFails, "QX200.BIN", 65, "unknown"},
                      WaitCase{"Status50Gives255", sim::Fault::Status50, "QX200.BIN /SM", 255, "unknown"},
                      WaitCase{"NoDriveAtPrimarySlave238", sim::Fault::None, "QX200.BIN /PS", 238, "unchanged"},
                      WaitCase{"RefusedPacket81", sim::Fault::RefusePacket, "QX200.BIN", 81, "unchanged"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The text with each line break, and the blanks that indent the line after
// it, read as one blank: a sentence as the screen's line breaking leaves it.
std::string unwrapped(const std::string& text) {
    std::string flat;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\n') {
            flat += text[k];
            continue;
        }
        flat += ' ';
        while (k + 1 < text.size() && text[k + 1] == ' ') ++k;
    }
    return flat;
}

// ---- the line romburn-bootimage wrote: taken only as an image and one word

// The medium of these cases: QX200.BIN, an N-layout image and a file that is
// no image, beside the drive at secondary master.
struct LineMedium {
    explicit LineMedium(const std::string& line) : system(with_fault(sim::Fault::None)) {
        dir.write("QX200.BIN", sample_image("2.00"));
        dir.write("NLAYOUT.BIN", n_layout_only_image("4.00"));
        dir.write("ZEROS.BIN", std::vector<std::uint8_t>(65536, 0));
        system.add_place(dir.path().string(), "on this medium");
        system.set_auto(line);
    }
    ImageDir dir;
    FakeMediumSystem system;
};

struct RefusedLine {
    const char* name;
    std::string line;
    const char* why;
};

class MediumAutoLineRefused : public ::testing::TestWithParam<RefusedLine> {};

TEST_P(MediumAutoLineRefused, NothingIsProbedOrRunAndTheResultWaitsForAKey) {
    const RefusedLine& c = GetParam();
    LineMedium medium(c.line);
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    const std::string& serial = medium.system.serial();
    // The screen breaks the sentence at 80 columns; the words are what count.
    EXPECT_NE(unwrapped(serial).find(std::string(" is refused: ") + c.why), std::string::npos) << serial;
    EXPECT_NE(serial.find("Nothing was done: no drive was touched."), std::string::npos) << serial;
    EXPECT_TRUE(serial.ends_with(kSwitchOffKey)) << serial;
    // Not one port of either channel was reached: no reset, no probe.
    EXPECT_EQ(medium.system.sim().port_accesses(), 0u);
    EXPECT_TRUE(medium.system.granted().empty());
    EXPECT_EQ(serial.find("romburn exit status"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MediumAutoLineRefused,
    ::testing::Values(
        // romburn itself would drop /SS with a third word and write the secondary master.
        RefusedLine{"AThirdWord", "QX200.BIN /SS now\n",
                    "it has 3 words; it takes an image's name and at most one position word (with more words "
                    "romburn would ignore the position and write the secondary master)"},
        // Longer than the medium reads: never cut to "QX200.BIN".
        RefusedLine{"LongerThanALine", "QX200.BIN" + std::string(120, ' ') + "/SS\n",
                    "it is 132 characters long; the medium takes at most 80"},
        RefusedLine{"PositionFirst", "/SM QX200.BIN\n", "/SM is not among the files on this medium"},
        RefusedLine{"NotCarried", "NONE.BIN\n", "NONE.BIN is not among the files on this medium"},
        RefusedLine{"OtherCase", "qx200.bin /SM\n", "qx200.bin is not among the files on this medium"},
        RefusedLine{"NotAnImage", "ZEROS.BIN\n", "ZEROS.BIN is not offered: not an image: all zeros"},
        RefusedLine{"NotAPositionWord", "QX200.BIN /SX\n",
                    "/SX is not a position word (/PM, /PS, /SM or /SS, with N added for the N layout)"},
        RefusedLine{"TwoLines", "QX200.BIN\n/SS\n", "it holds more than one line"},
        RefusedLine{"ATab", "QX200.BIN\t/SS\n", "it holds a control byte or a byte outside ASCII"},
        RefusedLine{"Empty", "\n", "it names no image"},
        RefusedLine{"NLayoutWithoutN", "NLAYOUT.BIN /SM\n",
                    "romburn refuses NLAYOUT.BIN with it: Invalid parameter(sum check) in CDB. the ROM size word "
                    "0x8000 at offset 0xFFC6 (standard layout) asks for a byte sum over 131072 bytes"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A floppy whose images could not be read: the line is not called wrong,
// the floppy is said to be unreadable, and no port is reached.
TEST(MediumAutoLine, AnUnreadableFloppyIsSaidSoNotAMissingImage) {
    FakeMediumSystem system(with_fault(sim::Fault::None));
    system.set_auto("QX200.BIN /SM\n");
    system.set_places_problem(
        "the floppy could not be read (Input/output error); this PC gives the system 7412 KB "
        "of memory");
    EXPECT_EQ(run_flow(system), FlowEnd::WaitingForKey);
    const std::string& serial = system.serial();
    EXPECT_NE(serial.find("The images on the floppy could not be read: the floppy could not be read\n"
                          "(Input/output error); this PC gives the system 7412 KB of memory.\n"
                          "Nothing was done: no drive was touched. Try the floppy in another drive, or\n"
                          "write it again.\n"),
              std::string::npos)
        << serial;
    EXPECT_EQ(serial.find("refused"), std::string::npos) << serial;
    EXPECT_TRUE(serial.ends_with(kSwitchOffKey)) << serial;
    EXPECT_EQ(system.sim().port_accesses(), 0u);
    EXPECT_TRUE(system.granted().empty());
}

TEST(MediumAutoLine, WhatIsShownProbedAndRunIsOneReadingOfTheWords) {
    // Lower case, blanks around and between, CR LF: romburn's words as given.
    LineMedium medium("  QX200.BIN   /ss \r\n");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    const std::string& serial = medium.system.serial();
    // The image as read with /ss, the drive named at the secondary slave,
    // where nothing answers, and romburn run with exactly those words.
    EXPECT_NE(serial.find("Nothing answered as an ATAPI drive at secondary slave: romburn will find no\n"
                          "drive there.\n"
                          "  image    QX200.BIN on this medium, 64 KB\n" +
                          qx200_screen("/ss") + "\nromburn QX200.BIN /ss\n"),
              std::string::npos)
        << serial;
    EXPECT_NE(serial.find("romburn exit status: 238\n"), std::string::npos) << serial;
    // The drive at secondary master was probed once and never written.
    EXPECT_EQ(opcodes_sent(medium.system.sim(), ata::kSecondary), std::vector<std::uint8_t>{ata::kOpInquiry});
    EXPECT_EQ(medium.system.sim().drive().flash_write_packets(), 0u);
}

TEST(MediumAutoLine, AnNLayoutImageRunsWithItsWord) {
    LineMedium medium("NLAYOUT.BIN /SMN\n");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::PoweredOff);
    EXPECT_NE(medium.system.serial().find("\nromburn NLAYOUT.BIN /SMN\n"), std::string::npos);
    EXPECT_NE(medium.system.serial().find("romburn exit status: 64\n"), std::string::npos);
}

TEST(MediumAutoKeys, KeysTypedDuringTheRunDoNotSwitchThePcOff) {
    AutoMedium medium(with_fault(sim::Fault::WriteFails), "QX200.BIN");
    // 300 keys come in once the flash-write packet has gone out; they are
    // still waiting when the result is shown.
    bool typed = false;
    medium.system.set_key_during_wait([&] {
        if (!typed && medium.system.sim().drive().flash_write_packets() > 0) {
            typed = true;
            medium.system.type_ahead(std::string(300, 'k'));
        }
        return false;
    });
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    EXPECT_FALSE(medium.system.powered_off());
    EXPECT_EQ(medium.system.keys_dropped(), 300u);
    // The waiting keys end romburn's run at its next busy wait; none of
    // them answers the question after the result.
    const std::string& serial = medium.system.serial();
    EXPECT_NE(serial.find("romburn exit status: 0\n"), std::string::npos) << serial;
    EXPECT_TRUE(serial.ends_with(kSwitchOffKey)) << serial;
}

}  // namespace
}  // namespace romburn::test
