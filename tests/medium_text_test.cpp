// The medium's text rules: lines broken at 80 columns between words with
// continuation lines indented, and the answers that name a position.
#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/command_selection.h"
#include "medium/positions.h"
#include "medium/screen_text.h"
#include "medium/status_text.h"

namespace romburn::test {
namespace {

// Checks three pure text functions of the medium: wrap, option_word_for and result_screen. wrap is
// tested on short lines with exact results and then on one long note, whose lines are measured and
// joined again. An answer that names a position is passed on to select_from_command_line, so that
// the word the medium produces is also one the command line reads as the same position. The result
// screen is compared whole with a text built up by hand.
struct WrapCase {
    const char* name;
    std::string text;
    // Blanks put before continuation lines only; they count towards the columns.
    std::size_t indent;
    std::size_t columns;
    std::string wrapped;
};

class ScreenWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ScreenWrap, BreaksBetweenWordsWithinTheColumns) {
    const WrapCase& c = GetParam();
    EXPECT_EQ(medium::wrap(c.text, c.indent, c.columns), c.wrapped);
}

// With 10 columns "aaa bbb ccc" would need 11, so the break falls after "bbb". With an indent of
// 2, "  ccc ddd" takes 9 columns and "eee" moves to a third line. A word of 14 letters is cut
// after the tenth. Blanks at a break vanish, while those that open the first line stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenWrap,
    ::testing::Values(WrapCase{"ShortLineAsItIs", "one two\n", 4, 10, "one two\n"},
                      WrapCase{"ExactlyTheWidth", "abcde fghi\n", 0, 10, "abcde fghi\n"},
                      WrapCase{"BreakAtTheLastBlankThatFits", "aaa bbb ccc ddd\n", 0, 10, "aaa bbb\nccc ddd\n"},
                      WrapCase{"ContinuationIndented", "aaa bbb ccc ddd eee\n", 2, 10, "aaa bbb\n  ccc ddd\n  eee\n"},
                      WrapCase{"BlanksAtTheBreakDropped", "aaaa    bbbb cccc\n", 0, 10, "aaaa\nbbbb cccc\n"},
                      WrapCase{"AWordLongerThanTheLineIsCut", "abcdefghijklmn op\n", 0, 10, "abcdefghij\nklmn op\n"},
                      WrapCase{"EachLineOnItsOwn", "a b\nccc ddd eee\n\nf\n", 0, 8, "a b\nccc ddd\neee\n\nf\n"},
                      WrapCase{"NoLineBreakAtTheEndKeptSo", "aaa bbb ccc", 0, 8, "aaa bbb\nccc"},
                      WrapCase{"LeadingIndentKeptOnTheFirstLine", "  key value more\n", 6, 12,
                               "  key value\n      more\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ScreenWrap, NoLineOfALongNoteIsLongerThan80Columns) {
    const std::string note =
        "romburn: the drive ended the write with status 41h: it refused or failed the write. Its old firmware is "
        "probably intact only if it refused the command; if it failed while writing, its firmware may be "
        "incomplete: keep the drive powered and run a new update.\n";
    // The indent of 9 is the length of "romburn: ", so continuation lines start under the note's
    // first word.
    const std::string wrapped = medium::wrap(note, 9);
    std::string joined;
    std::size_t at = 0;
    // The note ends in a line break, so the last step sets at to wrapped.size() and ends the loop.
    while (at < wrapped.size()) {
        const std::size_t end = wrapped.find('\n', at);
        const std::string line = wrapped.substr(at, end - at);
        EXPECT_LE(line.size(), medium::kScreenColumns) << line;
        // Every word stays whole: the lines joined again give the note back.
        joined += (joined.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
        at = end + 1;
    }
    // The loop leaves out the line breaks, so the final one is added back. Joining with one blank
    // gives the note back because its words are one blank apart.
    EXPECT_EQ(joined + "\n", note);
}

// When word is empty the answer names no position, and position is then not looked at.
struct AnswerCase {
    const char* answer;
    std::optional<std::string> word;
    std::size_t position;
};

class PositionAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PositionAnswer, NumberOrWordInAnyCase) {
    const AnswerCase& c = GetParam();
    EXPECT_EQ(medium::option_word_for(c.answer), c.word);
    // Only an accepted answer has a word to hand on; the refused ones end with the comparison
    // above.
    if (c.word) {
        EXPECT_EQ(select_from_command_line({"IMAGE.BIN", *c.word}).position, c.position);
    }
}

// The numbers 1 to 4 stand for positions 0 to 3, so "3" gives "/SM" and position 2. Words need
// their slash, and one N at the end is kept without changing the position: "/smn" becomes "/SMN",
// still 2, but "/SMNN" is refused.
INSTANTIATE_TEST_SUITE_P(Answers, PositionAnswer,
                         ::testing::Values(AnswerCase{"1", "/PM", 0}, AnswerCase{"2", "/PS", 1},
                                           AnswerCase{"3", "/SM", 2}, AnswerCase{" 4 ", "/SS", 3},
                                           AnswerCase{"/pm", "/PM", 0}, AnswerCase{"/Ss", "/SS", 3},
                                           AnswerCase{"/smn", "/SMN", 2}, AnswerCase{"/PSN", "/PSN", 1},
                                           AnswerCase{"5", std::nullopt, 0}, AnswerCase{"0", std::nullopt, 0},
                                           AnswerCase{"/SX", std::nullopt, 0}, AnswerCase{"", std::nullopt, 0},
                                           AnswerCase{"/SMNN", std::nullopt, 0}, AnswerCase{"SM", std::nullopt, 0}));

// The result screen within 24 rows, so that the key's question fits on the
// 25th: when romburn wrote more notes than fit, the earliest give way to
// one line that says where they are, and the verdict, the headline and the
// status stay.
TEST(ResultScreen, TheEarliestNotesGiveWayAndTheRestFits) {
    const std::string verdict = "The drive's firmware is unknown: it may be incomplete.\n";
    const std::string transcript = "Flash Rom write program Revision : '97 Apr.21\nFlash Rom Write 41h ERR!!\n";
    std::string notes;
    // Thirty notes are more than the screen can hold beside the other parts, so some have to give
    // way.
    for (int k = 1; k <= 30; ++k) notes += "romburn: note " + std::to_string(k) + "\n";
    const std::string tail = "romburn exit status: 65\n";
    const std::string screen = medium::result_screen(verdict, transcript, notes, tail);
    // The verdict, the blank line, two transcript lines, the line about earlier notes and the
    // status take 6 of the 24 rows. That leaves 18 for notes, 13 to 30, and 12 are left out.
    std::string expected = verdict + "\n" + transcript + "romburn: (12 earlier notes are on the serial console)\n";
    for (int k = 13; k <= 30; ++k) expected += "romburn: note " + std::to_string(k) + "\n";
    EXPECT_EQ(screen, expected + tail);
    // Each row ends in a line break, so counting the breaks counts the rows.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 24);

    // Notes that fit are all kept, and nothing is said of others.
    EXPECT_EQ(medium::result_screen(verdict, transcript, "romburn: one\n", tail),
              verdict + "\n" + transcript + "romburn: one\n" + tail);
}

}  // namespace
}  // namespace romburn::test
