// The boot medium's interactive screens and flow against the simulated PC,
// through the medium's seam: the probe and image screens word for word, a
// wrong answer that does nothing, YES in any case and a run to 64, 65 and
// 238 with romburn's transcript as it comes and the result kept until a key,
// a key that ends the run, and every screen line within 80 columns.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/ata.h"
#include "support/medium_screens.h"
#include "support/probe_traffic.h"
#include "support/screen_model.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

// The bracketed 1 is the default when one image is on offer: an empty answer takes it. With
// several images the question shows a range instead, such as (1-3), so this text fits the tests
// with a single image.
const std::string kImageQuestion = "\nImage number [1], or OFF to switch the PC off: ";
// Ends before the "Position [/SM]: " prompt, which the tests spell out themselves because its
// default changes with the image: /SMN for an image in the N layout only.
const std::string kPositionQuestion =
    "\nWhich drive? Type its number (1-4) or its word (/PM, /PS, /SM or /SS, with N\n"
    "added for an image in the N layout, such as /SMN).\n";
// Holds for QX200.BIN at secondary master only, since the file name and the position are part of
// the text. A test that picks another image or position can't compare against it.
const std::string kConfirmSm =
    "\nromburn will now write QX200.BIN into the drive at secondary master. Once it\n"
    "starts, do not switch the PC off and press no key until the result is shown.\n"
    "Type YES to start, anything else to go back: ";
// The junk file is listed without a number, so 1 stays the only image answer. Its 1000 bytes match
// neither of the two accepted sizes, which is the reason the listing has to give.
const std::string kImagesQx200AndJunk =
    "\nFirmware images:\n"
    "  1  QX200.BIN     version 2.00   64 KB  on this medium\n"
    "Files not offered:\n"
    "  JUNK.BIN      on this medium: not an image: 1000 bytes (an image has 65536 or\n"
    "                  131072)\n";
// The blank at the end is part of the prompt on the serial console. Comparisons against a screen
// row cut it off first.
const std::string kBackToStart = "Press a key to go back to the start. ";

// The medium's PC with QX200.BIN (version 2.00) and a 1,000-byte junk file
// in its image folder.
struct Medium {
    // With no argument the simulated PC has its default drive, which these tests find at secondary
    // master reporting version 1.00. That differs from the 2.00 of QX200.BIN, so a completed write
    // shows in the next probe.
    explicit Medium(sim::SimSetup setup = {}) : system(std::move(setup)) {
        dir.write("QX200.BIN", sample_image("2.00"));
        dir.write("JUNK.BIN", std::vector<std::uint8_t>(1000, 0x55));
        system.add_place(dir.path().string(), "on this medium");
    }
    // Declared before system and so destroyed after it: system is given this folder's path and
    // must not outlive the object behind it.
    ImageDir dir;
    FakeMediumSystem system;
};

// The serial console's text from the run's fresh screen to the verdict line.
std::string run_section(const std::string& serial) {
    // Both searches take the first match, so the text has to hold a single run. The start marker
    // itself is left out of the result. EXPECT is used, not ASSERT, because ASSERT can't be used
    // in a function that returns a value; the explicit return then keeps a missing marker from
    // reaching substr.
    const std::size_t start = serial.find(kRunStart);
    const std::size_t end = serial.find("romburn firmware: ");
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    if (start == std::string::npos || end == std::string::npos) return {};
    return serial.substr(start + kRunStart.size(), end - start - kRunStart.size());
}

// The keys are 1 for the image, an empty answer for the default /SM, and "no" at the confirmation.
// When the typed keys run out at a question, run_flow comes back with WaitingForKey, which is how
// these tests stop the flow at a chosen place.
TEST(MediumFlow, ProbeScreenImageScreenAndAWrongAnswerThatDoesNothing) {
    Medium medium;
    medium.system.type("1\r\rno\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    const std::string start = kMediumBanner + default_positions("1.00") + kImagesQx200AndJunk;
    // After "no" the start screen is drawn again under its message but without kLookingScreen:
    // going back this way reuses the first probe's findings. The single INQUIRY expected below
    // checks the same thing on the drive's side.
    EXPECT_EQ(medium.system.serial(), kLookingScreen + kClear + start + kImageQuestion + "1\n" + kPositionQuestion +
                                          "Position [/SM]: \n" + kClear + sm_drive_lines("1.00", "on this medium") +
                                          qx200_screen("/SM") + kConfirmSm + "no\n" + kClear + "Nothing was done.\n\n" +
                                          start + kImageQuestion);
    // Nothing was sent but the probe's INQUIRY, and the flash is as it was.
    EXPECT_EQ(opcodes_sent(medium.system.sim(), ata::kSecondary), std::vector<std::uint8_t>{ata::kOpInquiry});
    EXPECT_EQ(medium.system.sim().drive().flash_write_packets(), 0u);
    EXPECT_FALSE(medium.system.powered_off());
}

// The lower-case answer shows that OFF is taken in any case. The text has to end right after the
// farewell, with no screen drawn again.
TEST(MediumFlow, OffAtTheImageQuestionSwitchesThePcOff) {
    Medium medium;
    medium.system.type("off\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::PoweredOff);
    EXPECT_EQ(medium.system.serial(), kLookingScreen + kClear + kMediumBanner + default_positions("1.00") +
                                          kImagesQx200AndJunk + kImageQuestion + "off\nSwitching the PC off.\n");
}

// The first screen says what the medium is and that it looks; the floppy is
// then read while the masters settle after their reset, so a read that
// takes longer than their one-second delay leaves the delay one clock read:
// between the secondary master's reset and the first signature read, its
// clock reading and that one read.
TEST(MediumFlow, TheFloppyIsReadWhileTheMastersSettleAfterTheirReset) {
    Medium medium;
    // 1.5 seconds of simulated time, chosen to exceed the one-second settling delay. A shorter
    // listing would leave part of the delay to wait out, and the clock count at the end would no
    // longer be 2.
    medium.system.set_listing_ns(1'500'000'000);
    medium.system.type("off\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::PoweredOff);
    EXPECT_TRUE(medium.system.serial().starts_with(kLookingScreen + kClear + kMediumBanner)) << medium.system.serial();
    const auto& trace = medium.system.sim().trace();
    // Gives the trace position of the first Device Reset command written to the channel's command
    // port. Positions in the trace stand for time here, so the order of steps can be checked by
    // comparing them.
    const auto reset_of = [&](const ata::Channel& channel) {
        return first_place(trace, [&](const trace::Event& event) {
            return event ==
                   trace::Event{trace::Kind::Out8, channel.port(ata::kOffsetStatusCommand), ata::kCmdDeviceReset};
        });
    };
    const std::size_t primary_reset = reset_of(ata::kPrimary);
    const std::size_t secondary_reset = reset_of(ata::kSecondary);
    // The first read of the byte count high register on either channel, taken as the moment the
    // probe starts to look for a drive's signature.
    const std::size_t signature = first_place(trace, [](const trace::Event& event) {
        return event.kind == trace::Kind::In8 && (event.port == ata::kPrimary.port(ata::kOffsetByteCountHigh) ||
                                                  event.port == ata::kSecondary.port(ata::kOffsetByteCountHigh));
    });
    // Has to stop the test: signature is used as the end of an iterator range below, and a search
    // without a match gives no event to measure up to.
    ASSERT_LT(signature, trace.size());
    ASSERT_EQ(medium.system.listings().size(), 1u);
    // The listing touches no port, so it is no event of its own in the trace; the system notes the
    // place in the trace where it happened. That is why it may equal the signature's position
    // below but must lie past the second reset.
    const std::size_t listing = medium.system.listings().front();
    EXPECT_LT(primary_reset, secondary_reset);
    EXPECT_LT(secondary_reset, listing);
    EXPECT_LE(listing, signature);
    // Counts over the half-open range from the secondary master's reset up to, not including, the
    // signature read. If the delay starts at time t, the listing ends no earlier than t + 1.5 s,
    // so the first reading after it already finds t + 1 s passed: one reading to start the delay
    // and one to end it make 2.
    const auto clock_reads = std::count_if(trace.begin() + static_cast<std::ptrdiff_t>(secondary_reset),
                                           trace.begin() + static_cast<std::ptrdiff_t>(signature),
                                           [](const trace::Event& event) { return event.kind == trace::Kind::Time; });
    EXPECT_EQ(clock_reads, 2);
}

// With one image on offer, every answer but 1, nothing or OFF is refused:
// the number one past the list as much as a word that is no number.
class MediumImageAnswer : public ::testing::TestWithParam<const char*> {};

// The refused answer is echoed, then the screen is cleared and drawn again with the message on
// top. OFF is typed afterwards to show that the question is live again and to bring the flow to a
// definite end.
TEST_P(MediumImageAnswer, OtherThanTheOneImageIsAskedAgain) {
    Medium medium;
    const std::string answer = GetParam();
    medium.system.type(answer + "\roff\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::PoweredOff);
    const std::string start = kMediumBanner + default_positions("1.00") + kImagesQx200AndJunk;
    EXPECT_EQ(medium.system.serial(), kLookingScreen + kClear + start + kImageQuestion + answer + "\n" + kClear +
                                          "Type one of the image numbers shown, or OFF.\n\n" + start + kImageQuestion +
                                          "off\nSwitching the PC off.\n");
    EXPECT_EQ(medium.system.sim().drive().flash_write_packets(), 0u);
}

// The values lie around the one valid number: 0 below it, 2 and 3 above it, and 01x, "1 1" and
// 1000, which begin like a valid answer and would pass if only their first digits were read.
INSTANTIATE_TEST_SUITE_P(Answers, MediumImageAnswer, ::testing::Values("2", "0", "3", "01x", "1 1", "1000"));

// Four answers are typed: 7, 1, /xx and /Ss. In the last, \x7f erases the small s before "Ss"
// follows. The hex escape ends there only because S is no hex digit; a letter from a to f in its
// place would be read as part of the escape.
TEST(MediumFlow, TypingMistakesAreAskedAgainAndBackspaceErases) {
    Medium medium;
    medium.system.type("7\r1\r/xx\r/s\x7fSs\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    const std::string& serial = medium.system.serial();
    // Each wrong answer draws the screen anew with the message on top, so
    // the positions and the images stay in view.
    const std::string start = kMediumBanner + default_positions("1.00") + kImagesQx200AndJunk;
    // The screen for a repeated position question: the chosen image is named in place of the image
    // question, so a wrong position does not lose the choice of image. The message belongs between
    // the clear and the rest, which is why the uses below cut kClear off the front and put it
    // before the message themselves.
    const std::string again_at_position = kClear + start + "\nImage: QX200.BIN\n" + kPositionQuestion;
    EXPECT_EQ(serial, kLookingScreen + kClear + start + kImageQuestion + "7\n" + kClear +
                          "Type one of the image numbers shown, or OFF.\n\n" + start + kImageQuestion + "1\n" +
                          kPositionQuestion + "Position [/SM]: /xx\n" + kClear +
                          "Type one of the numbers 1 to 4, or one of the words /PM /PS /SM /SS.\n\n" +
                          again_at_position.substr(kClear.size()) + "Position [/SM]: /s\b \bSs\n" + kClear +
                          // "/Ss" is the secondary slave, where nothing answers: never written.
                          "Nothing answers as an ATAPI drive at secondary slave: type the number or word of\n"
                          "a drive shown below.\n\n" +
                          again_at_position.substr(kClear.size()) + "Position [/SM]: ");
}

TEST(MediumFlow, APositionWhereNothingAnswersIsNeverWritten) {
    sim::SimSetup setup;
    // The write runs to its end in this test, so the drive's restart is set to the short time the
    // tests share.
    setup.drive.timing.restart_ns = kQuickRestartNs;
    Medium medium(setup);
    // 1 is the disk at primary master, 2 and /ss are empty; 3 is the drive.
    medium.system.type("1\r1\r2\r/ss\r3\rYES\r");
    // The answers in order: image 1, then positions 1, 2 and /ss, which are each refused and asked
    // again, then 3 and the confirmation.
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    const std::string& serial = medium.system.serial();
    // The three refused positions have to be named one by one; a message for the wrong position
    // would leave one of these searches without a match.
    for (const char* position : {"primary master", "primary slave", "secondary slave"}) {
        EXPECT_NE(serial.find(std::string("Nothing answers as an ATAPI drive at ") + position), std::string::npos)
            << position;
    }
    EXPECT_NE(serial.find("romburn exit status: 64\n"), std::string::npos) << serial;
    // Only the secondary channel's drive was written; nothing but the
    // probe reached the primary channel.
    EXPECT_EQ(medium.system.sim().drive().flash_write_packets(), 1u);
    // Counts packet commands only. The probe does access the primary channel's registers, but
    // finds no ATAPI drive there to send an INQUIRY to.
    EXPECT_EQ(opcodes_sent(medium.system.sim(), ata::kPrimary), std::vector<std::uint8_t>{});
}

// The image is valid in the N layout only, so the default offered has to change from /SM to /SMN.
// Both questions are answered with Enter alone, which lets the run succeed only if that default is
// also what romburn is given.
TEST(MediumFlow, AnNLayoutImageDefaultsToTheDrivesWordWithN) {
    ImageDir dir;
    const std::vector<std::uint8_t> n_only = n_layout_only_image("4.00");
    dir.write("NLAYOUT.BIN", n_only);
    sim::SimSetup setup;
    setup.drive.timing.restart_ns = kQuickRestartNs;
    FakeMediumSystem system(setup);
    system.add_place(dir.path().string(), "on the floppy");
    system.type("\r\rYES\r");
    EXPECT_EQ(run_flow(system), FlowEnd::WaitingForKey);
    const std::string& serial = system.serial();
    EXPECT_NE(serial.find("Position [/SMN]: \n"), std::string::npos) << serial;
    EXPECT_NE(serial.find("romburn exit status: 64\n"), std::string::npos) << serial;
    // Compares the whole flash with the image, so a write that ended early or used the other
    // layout's order of bytes would show even with status 64.
    EXPECT_EQ(system.sim().drive().flash(), n_only);
}

TEST(MediumKeys, KeysTypedBeforeAQuestionAnswerNothing) {
    Medium medium;
    // Typed while the floppy was read: before the image question was shown.
    medium.system.type_ahead_while_listing("kkkk1\r\rYES\r");
    medium.system.type("off\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::PoweredOff);
    // All the keys typed ahead: five in kkkk1, two Enters, three in YES and the last Enter, 5 + 2
    // + 3 + 1 = 11. Had they been kept, kkkk1 would stand as an echoed answer after the first
    // image question and the later Enters would go on from there.
    EXPECT_EQ(medium.system.keys_dropped(), 11u);
    EXPECT_TRUE(medium.system.serial().ends_with(kImageQuestion + "off\nSwitching the PC off.\n"))
        << medium.system.serial();
    EXPECT_EQ(medium.system.sim().drive().flash_write_packets(), 0u);
}

// The floppy is read while the masters settle after their reset: keys typed
// meanwhile end none of the probe's waits, even a drive's that stays busy
// with its INQUIRY (the busy wait is the one a waiting key ends).
TEST(MediumKeys, KeysTypedWhileTheFloppyIsReadEndNoWaitOfTheProbe) {
    sim::SimSetup setup;
    // 100 ms for each command keeps the drive busy long enough that the probe really waits for its
    // INQUIRY. With an instant answer there would be no wait for a leftover key to end, and the
    // test would prove nothing.
    setup.drive.timing.command_ns = 100'000'000;
    Medium medium(setup);
    medium.system.type_ahead_while_listing("kk");
    medium.system.type("off\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::PoweredOff);
    const std::string& serial = medium.system.serial();
    EXPECT_NE(serial.find("  3  /SM  secondary master  ATAPI drive "), std::string::npos) << serial;
    // The drive's row above shows that the probe finished; this shows that no wait was cut short
    // on the way. The two dropped keys below account for both that were typed ahead.
    EXPECT_EQ(serial.find("a key ended the wait"), std::string::npos) << serial;
    EXPECT_EQ(medium.system.keys_dropped(), 2u);
}

// Blanks around an answer are ignored, as the " Yes " of a run below shows. Cutting this answer at
// 16 characters would therefore leave "YES" and 13 blanks, 3 + 13 = 16, and start a write the user
// had not confirmed.
TEST(MediumKeys, AnAnswerLongerThanTheMediumTakesIsRefusedNotCut) {
    Medium medium;
    // "YES" and 13 blanks fill the 16 characters the medium takes; "NO" after
    // them must not leave a YES behind.
    medium.system.type("1\r\rYES             NO\rno\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    const std::string& serial = medium.system.serial();
    // The echo stops at the 16th character, so N and O never appear. Only the last line of the
    // question is asked again, on the same screen; the "no" that follows then goes back to the
    // start.
    EXPECT_NE(serial.find(kConfirmSm +
                          "YES             \n"
                          "That answer is longer than 16 characters, so it was not taken: type it again.\n"
                          "Type YES to start, anything else to go back: no\n" +
                          kClear + "Nothing was done.\n"),
              std::string::npos)
        << serial;
    EXPECT_EQ(medium.system.sim().drive().flash_write_packets(), 0u);
}

// One run from the image question to the result: the fault the simulated drive is given, the
// answers typed, and the outcome expected. Both MediumRun tests use every case.
struct RunCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    sim::Fault fault;
    const char* position;  // typed at the position question
    const char* option;    // the option word romburn gets
    const char* yes;       // the confirmation as typed
    int status;
    // Whether the image ended up in the drive. It also decides which version the second probe has
    // to report: 2.00 if true, 1.00 if not.
    bool flash_programmed;
};

class MediumRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(MediumRun, TranscriptAsItComesAndTheResultStaysUntilAKey) {
    const RunCase& c = GetParam();
    sim::SimSetup setup;
    setup.drive.fault = c.fault;
    setup.drive.timing.restart_ns = kQuickRestartNs;
    Medium medium(setup);
    // An empty position makes this two Enters in a row, which takes the default /SM.
    medium.system.type(std::string("1\r") + c.position + "\r" + c.yes + "\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    EXPECT_EQ(medium.system.sim().drive().flash_programmed(), c.flash_programmed);

    // romburn's transcript, whole and in order, between the notes.
    const std::string& serial = medium.system.serial();
    // The reference transcript comes from the same setup, with the same fault, so both runs meet
    // the same drive. The notes are taken out of the medium's text first, because the reference
    // holds romburn's own transcript alone.
    EXPECT_EQ(without_notes(run_section(serial)), reference_transcript(setup, c.option));
    // The result, then the wait for a key: nothing more until it comes.
    const std::string tail = "romburn exit status: " + std::to_string(c.status) + "\n";
    // ASSERT, because the failure message below calls substr with this position, and npos would
    // make it throw.
    const std::size_t at = serial.find(tail);
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(serial.ends_with(kBackToStart)) << serial.substr(at);
    EXPECT_FALSE(medium.system.powered_off());

    // On the screen no line of the medium's ran past column 80.
    ScreenModel screen;
    // The bytes sent to the screen carry cursor movements, so line lengths can't be read from them
    // directly; the model plays them back and records each line that ran too far. Comparing with
    // an empty list makes a failure print those lines.
    screen.feed(medium.system.screen());
    EXPECT_EQ(screen.overflows(), std::vector<std::string>{});
}

TEST_P(MediumRun, AKeyAfterTheResultGoesBackToTheStartWithTheDriveLookedAtAgain) {
    const RunCase& c = GetParam();
    sim::SimSetup setup;
    setup.drive.fault = c.fault;
    setup.drive.timing.restart_ns = kQuickRestartNs;
    Medium medium(setup);
    // The blank after the last Enter is the key that ends the wait at the result.
    medium.system.type(std::string("1\r") + c.position + "\r" + c.yes + "\r ");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    const std::string& serial = medium.system.serial();
    // Unlike the way back after "no", this one starts with kLookingScreen: the drive is probed
    // again, since a run may have changed its version.
    const std::string again = kBackToStart + "\n" + kLookingScreen + kClear + kMediumBanner +
                              default_positions(c.flash_programmed ? "2.00" : "1.00") + kImagesQx200AndJunk +
                              kImageQuestion;
    // The smaller of the two sizes keeps the subtraction from wrapping below zero when the text is
    // shorter than what is expected: with 10 and 50 characters it starts at 10 - 10 = 0.
    EXPECT_TRUE(serial.ends_with(again)) << serial.substr(serial.size() - std::min(serial.size(), again.size()));
}

// Besides the three outcomes, the cases spread the ways to answer: position by default, by number
// and by lower-case word, and the confirmation in lower case, in capitals and in mixed case with
// blanks around it. The function at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Statuses, MediumRun,
    ::testing::Values(RunCase{"Complete64", sim::Fault::None, "", nullptr, "yes", 64, true},
                      RunCase{"WriteFails65", sim::Fault::WriteFails, "3", "/SM", "YES", 65, false},
                      RunCase{"RefusedPacket81", sim::Fault::RefusePacket, "/sm", "/SM", " Yes ", 81, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MediumFlow, TheRunScreenKeepsRomburnsRowsAndTheStandingWarningInView) {
    sim::SimSetup setup;
    setup.drive.fault = sim::Fault::WriteFails;
    Medium medium(setup);
    medium.system.type("1\r\rYES\r");
    run_flow(medium.system);
    // The screen's bytes, not the serial text: only these carry the scroll region and the cursor
    // movements that decide which row a line ends up on.
    const std::string& bytes = medium.system.screen();
    // The screen as it stands when romburn has ended, before the result:
    // from the run's fresh screen with its scroll region.
    const std::size_t begin = bytes.rfind(kClear + "\x1b[1;22r");
    // Save the cursor, go to row 24, erase that line, restore the cursor: the progress line being
    // taken away, which marks the end of romburn's output. The literal is split because a hex
    // escape takes in every hex digit after it, so "\x1b7" and "\x1b8" would each become one
    // escape with the digit swallowed.
    const std::size_t end = bytes.find(
        "\x1b"
        "7\x1b[24;1H\x1b[K\x1b"
        "8",
        begin);
    // Covers a missing start as well: a search that begins at npos finds nothing, so end is npos
    // too.
    ASSERT_NE(end, std::string::npos);
    ScreenModel during;
    during.feed(bytes.substr(begin, end - begin));
    // The same run without the medium, on an empty screen, gives the rows to compare with.
    // romburn's output moves the cursor itself, so it has to land where it would when run alone.
    ScreenModel romburn_alone;
    romburn_alone.feed(reference_transcript(setup, nullptr));
    // The sense dump's rows where romburn put them on a fresh screen.
    for (int row = 1; row <= 5; ++row) EXPECT_EQ(during.row(row), romburn_alone.row(row)) << "row " << row;
    EXPECT_EQ(during.row(6), "romburn: the drive reports: Hardware Error: Write error (ASC 0Ch, ASCQ 00h)");
    EXPECT_EQ(during.row(7), "romburn: the drive ended the write with status 41h after taking 16 of the");
    EXPECT_EQ(during.row(8), "         image's 16 blocks; it did not say it refused the command, so its");
    // Rows 24 and 25 lie below the scroll region and still hold their text after the run's output.
    EXPECT_EQ(during.row(24), "Sending image block 16 of 16 to the drive.");
    EXPECT_EQ(during.row(25), "Do not switch off or press a key until the result is shown.");

    // After it, a screen of its own: the verdict first, then romburn's
    // transcript with its headline in view (the sense dump's rows no longer
    // overwrite it), its notes once, the status, the key's question.
    ScreenModel after;
    // The last clear in the bytes begins the result's screen, because no key was typed to go back
    // to the start and clear it again.
    after.feed(bytes.substr(bytes.rfind(kClear)));
    // The verdict fills rows 1 to 4 and row 5 is blank, so the transcript's headline stands in row
    // 6.
    EXPECT_EQ(after.row(1), "The drive's firmware is unknown: it may be incomplete. Keep the drive and the PC");
    EXPECT_EQ(after.row(5), "");
    EXPECT_EQ(after.row(6), "Flash Rom write program Revision : '97 Apr.21");
    EXPECT_EQ(after.row(10), "Flash Rom Write 41h ERR!!");
    EXPECT_EQ(after.row(11), ": Reqest Sense data is");
    EXPECT_EQ(after.row(13), "7000 0400 0000 000a 0000 0000 0c00 0000 0000");
    EXPECT_EQ(after.row(14), "romburn: the drive reports: Hardware Error: Write error (ASC 0Ch, ASCQ 00h)");
    EXPECT_EQ(after.row(18), "         again with the same image.");
    EXPECT_EQ(after.row(19), "romburn exit status: 65");
    // The row is compared without the prompt's last blank, since the model's row does not show
    // one.
    EXPECT_EQ(after.row(20), kBackToStart.substr(0, kBackToStart.size() - 1));
    EXPECT_EQ(after.row(21), "");
    EXPECT_EQ(after.overflows(), std::vector<std::string>{});
}

TEST(MediumFlow, TheResultOf65IsExplainedAsRomburnsNoteSaysIt) {
    sim::SimSetup setup;
    setup.drive.fault = sim::Fault::WriteFails;
    Medium medium(setup);
    medium.system.type("1\r\rYES\r");
    run_flow(medium.system);
    const std::string& serial = medium.system.serial();
    // On the serial console the order is firmware, status, explanation, then the prompt; the
    // screen shows the explanation first. The explanation is the same four lines in both places.
    const std::string result =
        "romburn firmware: unknown\n"
        "romburn exit status: 65\n"
        "The drive's firmware is unknown: it may be incomplete. Keep the drive and the PC\n"
        "switched on and run the update again with the same image. If it fails again,\n"
        "leave the drive as it is and ask its maker: a drive with incomplete firmware may\n"
        "not start.\n" +
        kBackToStart;
    EXPECT_TRUE(serial.ends_with(result)) << serial.substr(serial.size() - std::min(serial.size(), result.size()));
}

TEST(MediumFlow, AKeyDuringTheWriteEndsTheRunWithRomburnsNoteAndStatus0) {
    Medium medium;
    FakeMediumSystem& system = medium.system;
    // The key arrives in the first wait after a flash-write packet has reached the drive, not at a
    // fixed time, so the run is ended when the command is out but the image may not be. The lambda
    // refers to system, which lives until the end of the test.
    system.set_key_during_wait([&system] { return system.sim().drive().flash_write_packets() > 0; });
    system.type("1\r\rYES\r");
    EXPECT_EQ(run_flow(system), FlowEnd::WaitingForKey);
    const std::string& serial = system.serial();
    // romburn's note is one unbroken line on the serial console. Status 0 comes with "unknown"
    // firmware here, so the status alone does not tell that a write completed.
    EXPECT_NE(serial.find("\nromburn: a key ended the run while it was waiting for the drive to take the flash-write "
                          "command and ask for the image; the flash-write command had gone out, so the drive's "
                          "firmware may be incomplete: keep the drive powered until a new update has completed.\n"
                          "romburn firmware: unknown\n"
                          "romburn exit status: 0\n"),
              std::string::npos);
    EXPECT_TRUE(serial.ends_with(kBackToStart));
}

TEST(MediumFlow, TheDriveAlreadyReportingTheImagesVersionIsNoted) {
    ImageDir dir;
    // The same version as the simulated drive reports by default, which is what brings out the
    // note.
    dir.write("SAME.BIN", sample_image("1.00"));
    FakeMediumSystem system;
    system.add_place(dir.path().string(), "on this medium");
    // Two Enters take the image and the position; the keys end at the confirmation, so the note is
    // seen before anything is written.
    system.type("\r\r");
    run_flow(system);
    EXPECT_NE(system.serial().find("  version  1.00 now, 1.00 after the update: it already reports this image's\n"
                                   "           version, so the update writes the same version again\n"),
              std::string::npos)
        << system.serial();
}

TEST(MediumFlow, ImagesOfTheFloppyAndTheMediumAreOfferedAndTheChosenOneIsWritten) {
    ImageDir medium_dir;
    medium_dir.write("QX200.BIN", sample_image("2.00"));
    // The floppy's folder lies inside the medium's, which also shows that a folder among the
    // images is left out of the list: the text expected below has no line for it.
    const std::string floppy = medium_dir.path().string() + "/floppy";
    std::filesystem::create_directory(floppy);
    const std::vector<std::uint8_t> new_image = sample_image("3.00");
    tools::write_file(floppy + "/NEW.BIN", new_image);
    tools::write_file(floppy + "/NLAYOUT.BIN", n_layout_only_image("4.00"));
    // A valid image under a name of 15 characters, so the name alone keeps it from being offered;
    // the limit is 12.
    tools::write_file(floppy + "/LONGER-NAME.BIN", new_image);
    tools::write_file(floppy + "/README.TXT", std::vector<std::uint8_t>{'h', 'i', '\n'});
    sim::SimSetup setup;
    setup.drive.timing.restart_ns = kQuickRestartNs;
    FakeMediumSystem system(setup);
    system.add_place(medium_dir.path().string(), "on this medium");
    system.add_place(floppy, "on the floppy");
    system.type("2\r\rYES\r");
    EXPECT_EQ(run_flow(system), FlowEnd::WaitingForKey);
    // Numbers run on across the places in the order they were added, so the floppy's first image
    // is 2. Files not offered take no number. With three images the question names a range and
    // offers no default.
    EXPECT_NE(system.serial().find("\nFirmware images:\n"
                                   "  1  QX200.BIN     version 2.00   64 KB  on this medium\n"
                                   "  2  NEW.BIN       version 3.00   64 KB  on the floppy\n"
                                   "  3  NLAYOUT.BIN   version 4.00   64 KB  on the floppy (N layout only)\n"
                                   "Files not offered:\n"
                                   "  LONGER-NAME.BIN  on the floppy: The image file name is longer than 12\n"
                                   "                  characters; nothing was done.\n"
                                   "  README.TXT    on the floppy: not an image: 3 bytes (an image has 65536 or\n"
                                   "                  131072)\n"
                                   "\nImage number (1-3), or OFF to switch the PC off: 2\n"),
              std::string::npos)
        << system.serial();
    EXPECT_NE(system.serial().find("romburn exit status: 64\n"), std::string::npos);
    // The flash has to match version 3.00, which proves that 2 meant the second row of the whole
    // list and not the medium's own image.
    EXPECT_EQ(system.sim().drive().flash(), new_image);
}

TEST(MediumFlow, AnImageRomburnRefusesForTheChosenLayoutDoesNothing) {
    Medium medium;
    medium.system.type("1\r/smn\r");
    EXPECT_EQ(run_flow(medium.system), FlowEnd::WaitingForKey);
    // The size word counts units of four bytes: 0xD800 is 55296, times 4 gives 221184, more than
    // the 65536 bytes there are. By the same rule 0x4000 stands for 64 KB and 0x8000 for 128 KB.
    // The refusal comes straight after the position, before any confirmation is asked.
    EXPECT_NE(
        medium.system.serial().find("Position [/SM]: /smn\n" + kClear +
                                    "romburn refuses QX200.BIN with /SMN: Invalid parameter(sum check) in CDB. the\n"
                                    "ROM size word 0xD800 at offset 0xDFF0 (N layout) asks for a byte sum over 221184\n"
                                    "bytes, but the image is 65536 bytes long; a 64 KB image needs 0x4000 there, a\n"
                                    "128 KB one 0x8000; the drive's firmware was not touched.\nNothing was done.\n"),
        std::string::npos)
        << medium.system.serial();
    EXPECT_EQ(medium.system.sim().drive().flash_write_packets(), 0u);
}

TEST(MediumFlow, NoDriveFoundSaysWhatToCheckAndTouchesNoHeldChannel) {
    ImageDir dir;
    dir.write("QX200.BIN", sample_image("2.00"));
    FakeMediumSystem system;
    system.add_place(dir.path().string(), "on this medium");
    // A port listing in the form of Linux's /proc/ioports. The innermost entry names the driver,
    // here ata_piix for both channels' command ports, so both have to be refused.
    system.set_ioports(
        std::string("0000-0cf7 : PCI Bus 0000:00\n"
                    "  0170-0177 : 0000:00:01.1\n"
                    "    0170-0177 : ata_piix\n"
                    "  01f0-01f7 : 0000:00:01.1\n"
                    "    01f0-01f7 : ata_piix\n"));
    system.type("off\r");
    EXPECT_EQ(run_flow(system), FlowEnd::PoweredOff);
    // Stronger than finding no drive: not one port was read or written, and below, no port range
    // was even granted. A probe of a channel that a kernel driver is using could disturb that
    // driver's transfers.
    EXPECT_EQ(system.sim().port_accesses(), 0u);
    EXPECT_TRUE(system.granted().empty());
    // The folder does hold an image, yet no list and no image question appear: without a drive the
    // only ways on are to look again or switch off. The rows say "not looked at" rather than that
    // the positions are empty, and the reason follows for each channel.
    EXPECT_EQ(system.serial(), kLookingScreen + kClear + kMediumBanner +
                                   "What answers at the four IDE positions:\n"
                                   "  1  /PM  primary master    not looked at (see below)\n"
                                   "  2  /PS  primary slave     not looked at (see below)\n"
                                   "  3  /SM  secondary master  not looked at (see below)\n"
                                   "  4  /SS  secondary slave   not looked at (see below)\n"
                                   "primary channel: refused: the kernel driver ata_piix holds the ports\n"
                                   "  0x1F0-0x1F7; free the channel first (unbind or do not load that driver);\n"
                                   "  nothing was done.\n"
                                   "secondary channel: refused: the kernel driver ata_piix holds the ports\n"
                                   "  0x170-0x177; free the channel first (unbind or do not load that driver);\n"
                                   "  nothing was done.\n"
                                   "\n"
                                   "No drive found: no ATAPI CD-ROM drive answered at any position.\n"
                                   "Check that the drive has power (its 4-pin plug) and that its IDE cable sits\n"
                                   "firmly on the drive and on the board, that its jumper makes it master or slave\n"
                                   "as you expect, and that the IDE channel is enabled in the BIOS setup.\n"
                                   "\n"
                                   "Press Enter to look again, or type OFF to switch the PC off: off\n"
                                   "Switching the PC off.\n");
}

}  // namespace
}  // namespace romburn::test
