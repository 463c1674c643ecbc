// The shape of standard error for both programs: the program's name in front
// of every line, the line break before a note on an open console line, the
// note of a wait that lasts, the note of a key that ended the run, and the
// progress line with its erasure.
#include <string>

#include <gtest/gtest.h>

#include "notes/stderr_notes.h"

namespace romburn::test {
namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;
constexpr const char* kErase = "\r\x1b[K";

RunStep waiting(std::string_view what, bool flash_write_sent = false) {
    RunStep step;
    step.waiting_for = what;
    step.flash_write_sent = flash_write_sent;
    return step;
}

RunStep block(std::uint16_t number, std::uint16_t blocks) {
    RunStep step = waiting("the drive to take image block", true);
    step.block = number;
    step.blocks = blocks;
    return step;
}

TEST(StderrNotes, EveryLineStartsWithTheProgramsName) {
    StderrNotes notes("romburn");
    EXPECT_EQ(notes.note("the drive reports: Hardware Error\n"), "romburn: the drive reports: Hardware Error\n");
    // Lines that carry the name already keep it, once.
    EXPECT_EQ(notes.note("romburn: refused: the kernel holds the ports\n"),
              "romburn: refused: the kernel holds the ports\n");
    // Each line of a longer note, and a last line without its break gets one.
    EXPECT_EQ(notes.note("first\nromburn: second\nthird"), "romburn: first\nromburn: second\nromburn: third\n");
    // An empty line in a note would have no name: it is left out.
    EXPECT_EQ(notes.note("one\n\ntwo\n"), "romburn: one\nromburn: two\n");
    // Another program's name is no prefix of ours.
    StderrNotes sim("romburn-sim");
    EXPECT_EQ(sim.note("romburn: x\n"), "romburn-sim: romburn: x\n");
}

TEST(StderrNotes, NoteOnAnOpenConsoleLineStartsOnANewLine) {
    StderrNotes notes("romburn");
    EXPECT_EQ(notes.console("Flash Rom write program Revision : '97 Apr.21\n"), "");
    EXPECT_EQ(notes.note("closed line\n"), "romburn: closed line\n");
    EXPECT_EQ(notes.console("Old "), "");
    EXPECT_EQ(notes.note("first\n"), "\nromburn: first\n");
    // The break is out already: a second note follows on its own line.
    EXPECT_EQ(notes.note("second\n"), "romburn: second\n");
    // More text on the same open line: the next note needs a break again.
    EXPECT_EQ(notes.console("F/W"), "");
    EXPECT_EQ(notes.note("third\n"), "\nromburn: third\n");
    EXPECT_EQ(notes.console(" Version =  1.00\n"), "");
    EXPECT_EQ(notes.note("fourth\n"), "romburn: fourth\n");
    // Empty console text changes nothing.
    EXPECT_EQ(notes.console("Result "), "");
    EXPECT_EQ(notes.console(""), "");
    EXPECT_EQ(notes.note("fifth\n"), "\nromburn: fifth\n");
}

TEST(StderrNotes, WaitNoteOnceAfterFiveSecondsOfTheStep) {
    StderrNotes notes("romburn");
    EXPECT_EQ(notes.step(waiting("the drive's answer to INQUIRY"), 100 * kSecond), "");
    EXPECT_EQ(notes.no_key(100 * kSecond), "");
    EXPECT_EQ(notes.no_key(105 * kSecond - 1), "");
    EXPECT_EQ(notes.no_key(105 * kSecond),
              "romburn: still waiting for the drive's answer to INQUIRY; a key ends the wait and the run.\n");
    EXPECT_EQ(notes.no_key(200 * kSecond), "") << "one note per step";

    // A new step starts the count again; after the flash-write packet the
    // note warns what a key would do.
    EXPECT_EQ(notes.step(waiting("the drive to restart with its new firmware", true), 300 * kSecond), "");
    EXPECT_EQ(notes.no_key(304 * kSecond), "");
    EXPECT_EQ(notes.no_key(306 * kSecond),
              "romburn: still waiting for the drive to restart with its new firmware; a key ends the wait and the "
              "run, but the drive's firmware may then be incomplete.\n");
}

// wait_note_due says beforehand whether no_key would give the note: a poll
// asks no_key only then.
TEST(StderrNotes, WaitNoteDueExactlyWhenNoKeyGivesTheNote) {
    struct Case {
        const char* what;
        const char* waiting_for;  // null: no step entered
        std::uint64_t poll_ns;
        bool noted_before;  // no_key already gave the note in this step
        bool due;
    };
    const Case cases[] = {
        {"before the first step", nullptr, 1000 * kSecond, false, false},
        {"a step that waits for nothing", "", 1000 * kSecond, false, false},
        {"one nanosecond short of the wait", "the drive", 105 * kSecond - 1, false, false},
        {"the moment the wait is long enough", "the drive", 105 * kSecond, false, true},
        {"long after", "the drive", 900 * kSecond, false, true},
        {"once noted in this step", "the drive", 900 * kSecond, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StderrNotes notes("romburn");
        if (c.waiting_for != nullptr) notes.step(waiting(c.waiting_for), 100 * kSecond);
        if (c.noted_before) {
            ASSERT_NE(notes.no_key(c.poll_ns - 1), "");
        }
        EXPECT_EQ(notes.wait_note_due(c.poll_ns), c.due);
        EXPECT_EQ(notes.wait_note_due(c.poll_ns), c.due) << "asking changes nothing";
        EXPECT_EQ(notes.no_key(c.poll_ns).empty(), !c.due);
        EXPECT_FALSE(notes.wait_note_due(c.poll_ns)) << "after no_key, nothing is due in this step";
    }
}

TEST(StderrNotes, NoWaitNoteBeforeTheFirstStep) {
    StderrNotes notes("romburn");
    EXPECT_EQ(notes.no_key(0), "");
    EXPECT_EQ(notes.no_key(1000 * kSecond), "");
}

TEST(StderrNotes, KeyNoteSaysWhereTheRunStoppedAndWhatItMeans) {
    StderrNotes before("romburn");
    before.step(waiting("the drive's answer to INQUIRY"), 0);
    EXPECT_EQ(before.key_ended_run(),
              "romburn: a key ended the run while it was waiting for the drive's answer to INQUIRY; the "
              "flash-write command had not been sent, so the drive's firmware is unchanged.\n");
    EXPECT_EQ(before.key_ended_run(), "") << "the run ends once";

    StderrNotes after("romburn-sim");
    after.step(waiting("the drive to take image block 7 of 16", true), 0);
    EXPECT_EQ(after.key_ended_run(),
              "romburn-sim: a key ended the run while it was waiting for the drive to take image block 7 of 16; "
              "the flash-write command had gone out, so the drive's firmware may be incomplete: keep the drive "
              "powered until a new update has completed.\n");

    StderrNotes first("romburn");
    EXPECT_EQ(first.key_ended_run(),
              "romburn: a key ended the run; the flash-write command had not been sent, so the drive's firmware is "
              "unchanged.\n");
}

TEST(StderrNotes, ProgressLineOverwritesItselfAndGoesBeforeAnyText) {
    StderrNotes notes("romburn");
    notes.set_progress(true);
    notes.console("Executing!\n");
    EXPECT_EQ(notes.step(block(1, 16), 0), "\rromburn: sending block 1 of 16");
    EXPECT_EQ(notes.step(block(2, 16), 0), "\rromburn: sending block 2 of 16");
    // A note erases it; the next block draws it again.
    EXPECT_EQ(notes.note("a note\n"), std::string(kErase) + "romburn: a note\n");
    EXPECT_EQ(notes.step(block(3, 16), 0), "\rromburn: sending block 3 of 16");
    // A step without a block erases it, once.
    EXPECT_EQ(notes.step(waiting("the drive to finish with the image", true), 0), kErase);
    EXPECT_EQ(notes.step(waiting("the drive to restart with its new firmware", true), 0), "");
    EXPECT_EQ(notes.step(block(16, 16), 0), "\rromburn: sending block 16 of 16");
    // Console text: erased first, then the text goes to standard output.
    EXPECT_EQ(notes.console("Flash Rom Write 41h ERR!!\n"), kErase);
    EXPECT_EQ(notes.step(block(32, 32), 0), "\rromburn: sending block 32 of 32");
    EXPECT_EQ(notes.finish(), kErase);
    EXPECT_EQ(notes.finish(), "");
}

TEST(StderrNotes, NoProgressLineWhenStandardErrorIsNoTerminal) {
    StderrNotes notes("romburn");
    notes.console("Executing!\n");
    for (std::uint16_t k = 1; k <= 16; ++k) EXPECT_EQ(notes.step(block(k, 16), 0), "");
    EXPECT_EQ(notes.console("Flash Rom Write complete!!\n"), "");
    EXPECT_EQ(notes.finish(), "");
}

// The progress line starts at the left edge with a carriage return: on an
// open console line it would overwrite the program's text, so it stays away.
TEST(StderrNotes, NoProgressLineOnAnOpenConsoleLine) {
    StderrNotes notes("romburn");
    notes.set_progress(true);
    notes.console("Old ");
    EXPECT_EQ(notes.step(block(1, 16), 0), "");
    EXPECT_EQ(notes.finish(), "");
}

}  // namespace
}  // namespace romburn::test
