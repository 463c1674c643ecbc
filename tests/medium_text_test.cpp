// The medium's text rules: lines broken at 80 columns between words with
// continuation lines indented, and the answers that name a position.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "driver/command_selection.h"
#include "medium/positions.h"
#include "medium/screen_text.h"

namespace romburn::test {
namespace {

struct WrapCase {
    const char* name;
    std::string text;
    std::size_t indent;
    std::size_t columns;
    std::string wrapped;
};

class ScreenWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ScreenWrap, BreaksBetweenWordsWithinTheColumns) {
    const WrapCase& c = GetParam();
    EXPECT_EQ(medium::wrap(c.text, c.indent, c.columns), c.wrapped);
}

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
    const std::string wrapped = medium::wrap(note, 9);
    std::string joined;
    std::size_t at = 0;
    while (at < wrapped.size()) {
        const std::size_t end = wrapped.find('\n', at);
        const std::string line = wrapped.substr(at, end - at);
        EXPECT_LE(line.size(), medium::kScreenColumns) << line;
        // Every word stays whole: the lines joined again give the note back.
        joined += (joined.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
        at = end + 1;
    }
    EXPECT_EQ(joined + "\n", note);
}

struct AnswerCase {
    const char* answer;
    std::optional<std::string> word;
    std::size_t position;
};

class PositionAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PositionAnswer, NumberOrWordInAnyCase) {
    const AnswerCase& c = GetParam();
    EXPECT_EQ(medium::option_word_for(c.answer), c.word);
    if (c.word) {
        EXPECT_EQ(select_from_command_line({"IMAGE.BIN", *c.word}).position, c.position);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PositionAnswer,
                         ::testing::Values(AnswerCase{"1", "/PM", 0}, AnswerCase{"2", "/PS", 1},
                                           AnswerCase{"3", "/SM", 2}, AnswerCase{" 4 ", "/SS", 3},
                                           AnswerCase{"/pm", "/PM", 0}, AnswerCase{"/Ss", "/SS", 3},
                                           AnswerCase{"/smn", "/SMN", 2}, AnswerCase{"/PSN", "/PSN", 1},
                                           AnswerCase{"5", std::nullopt, 0}, AnswerCase{"0", std::nullopt, 0},
                                           AnswerCase{"/SX", std::nullopt, 0}, AnswerCase{"", std::nullopt, 0},
                                           AnswerCase{"/SMNN", std::nullopt, 0}, AnswerCase{"SM", std::nullopt, 0}));

}  // namespace
}  // namespace romburn::test
