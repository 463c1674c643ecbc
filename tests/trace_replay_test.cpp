// Reading a trace back and replaying it as the machine: what parses and what
// is refused (with its line), repeats walked in place with the place of each
// event, reads answered and writes checked, and the one-line messages for a
// difference, a trace that runs out and events left over.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "replay/replay_platform.h"
#include "support/run_helpers.h"
#include "support/trace_walk.h"
#include "trace/trace_reader.h"

namespace romburn::test {
namespace {

using trace::Event;
using trace::Kind;

// Besides the plain lines, the text has an upper-case hex port, a line without a register name,
// tabs and runs of spaces between words, and a tail after the value that is not the register's
// name. All of these must parse, as the words after the value are only for the reader.
TEST(TraceReader, ReadsEveryKindOfLineAndSkipsCommentsAndEmptyLines) {
    const auto recorded = parsed(
        "# ROMBURN port trace\n"
        "# arguments: \"QX200.BIN\"\n"
        "out8 0x176 0xa0 Drive Select\n"
        "in8 0x177 0x58 Status DRDY DSC DRQ\n"
        "\n"
        "in16 0x170 0x8005 Data\n"
        "out16 0x1F0 0x00C7\n"
        "kbhit 1\n"
        "time 4294967295\n"
        "in8\t0x3f6   0xff   whatever follows the value\n");
    const std::vector<Event> expected{{Kind::Out8, 0x176, 0xA0},   {Kind::In8, 0x177, 0x58},
                                      {Kind::In16, 0x170, 0x8005}, {Kind::Out16, 0x1F0, 0xC7},
                                      {Kind::KbHit, 0, 1},         {Kind::Time, 0, 0xFFFF'FFFF},
                                      {Kind::In8, 0x3F6, 0xFF}};
    const auto events = walk(recorded);
    ASSERT_EQ(events.size(), expected.size());
    const std::uint32_t lines[] = {3, 4, 6, 7, 8, 9, 10};
    for (std::size_t k = 0; k < events.size(); ++k) {
        EXPECT_EQ(events[k].event, expected[k]) << k;
        EXPECT_EQ(events[k].place.line, lines[k]) << k;
        // A repeat_line of 0 means the event was met on its own line, not in a pass of a repeat;
        // real lines are numbered from 1.
        EXPECT_EQ(events[k].place.repeat_line, 0u) << k;
    }
    EXPECT_EQ(recorded.line_count, 10u);
}

TEST(TraceReader, RepeatReplaysThePreviousLinesInPlaceWithTheirPlaces) {
    const auto recorded = parsed(
        "kbhit 0\n"                       // 1
        "out8 0x176 0xa0 Drive Select\n"  // 2
        "in8 0x177 0x80 Status BSY\n"     // 3
        "# a comment between\n"           // 4
        "repeat 2 2\n"                    // 5
        "time 7\n"                        // 6
        "repeat 1 1\n");                  // 7
    const auto events = walk(recorded);
    const Event select{Kind::Out8, 0x176, 0xA0};
    const Event busy{Kind::In8, 0x177, 0x80};
    const std::vector<Event> expected{{Kind::KbHit, 0, 0}, select, busy, select, busy, select, busy, {Kind::Time, 0, 7},
                                      {Kind::Time, 0, 7}};
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t k = 0; k < events.size(); ++k) EXPECT_EQ(events[k].event, expected[k]) << k;
    EXPECT_EQ(trace::describe_place(events[2].place), "line 3");
    // Events 1 and 2 are the lines themselves; event 3 opens pass 1 of the repeat and event 6
    // closes pass 2. A place names the line the event was written on, and then the repeat line
    // that brought it back.
    EXPECT_EQ(trace::describe_place(events[3].place), "line 2 (pass 1 of 2 of the repeat on line 5)");
    EXPECT_EQ(trace::describe_place(events[6].place), "line 3 (pass 2 of 2 of the repeat on line 5)");
    EXPECT_EQ(trace::describe_place(events[8].place), "line 6 (pass 1 of 1 of the repeat on line 7)");
}

// A text that must not parse and the whole message expected for it, the line number and the quoted
// line included.
struct RefusedCase {
    const char* name;
    std::string text;
    std::string message;
};
using test::PrintTo;

class TraceRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TraceRefused, NamesTheLine) {
    auto result = trace::parse_trace(GetParam().text);
    // An assertion, not an expectation: were the text accepted, the std::get below would throw
    // instead of giving a plain failure.
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), GetParam().message);
}

// The values sit right at the limits: 0x10000 is one past a port or a word, 0x100 one past a byte,
// and 4294967296 one past the 32-bit clock. Each message gives the line, its quoted text and
// mostly what was expected; an unknown kind is only said not to be a trace line. For repeats the
// number in the message counts event lines alone: in RepeatTooManyLines three lines come before
// the repeat, but one is a comment, so only 2 remain.
INSTANTIATE_TEST_SUITE_P(
    Lines, TraceRefused,
    ::testing::Values(
        RefusedCase{"UnknownKind", "kbhit 0\nin9 0x177 0x50\n", "trace line 2: \"in9 0x177 0x50\" is not a trace line"},
        RefusedCase{"BlankButNotEmpty", "   \n", "trace line 1: \"   \" is not a trace line"},
        // One carriage return before the line break is dropped, a second one stays.
        RefusedCase{"TwoCarriageReturns", "kbhit 0\r\r\n", "trace line 1: \"kbhit 0\\r\": expected kbhit 0 or kbhit 1"},
        RefusedCase{"NoValue", "in8 0x177\n", "trace line 1: \"in8 0x177\": expected in8 PORT VALUE"},
        RefusedCase{"PortNotHex", "out8 376 0x0a\n",
                    "trace line 1: \"out8 376 0x0a\": the port is not 0x and at most four hex digits"},
        RefusedCase{"PortTooWide", "out8 0x10000 0x0a\n",
                    "trace line 1: \"out8 0x10000 0x0a\": the port is not 0x and at most four hex digits"},
        RefusedCase{"ByteTooWide", "in8 0x177 0x100\n",
                    "trace line 1: \"in8 0x177 0x100\": the value is not 0x and hex digits that fit in8"},
        RefusedCase{"WordTooWide", "out16 0x170 0x10000\n",
                    "trace line 1: \"out16 0x170 0x10000\": the value is not 0x and hex digits that fit out16"},
        RefusedCase{"SignedValue", "in16 0x170 0x-1\n",
                    "trace line 1: \"in16 0x170 0x-1\": the value is not 0x and hex digits that fit in16"},
        RefusedCase{"KeyTwo", "kbhit 2\n", "trace line 1: \"kbhit 2\": expected kbhit 0 or kbhit 1"},
        RefusedCase{"KeyWithMore", "kbhit 0 1\n", "trace line 1: \"kbhit 0 1\": expected kbhit 0 or kbhit 1"},
        RefusedCase{"ClockNegative", "time -1\n",
                    "trace line 1: \"time -1\": expected time and a 32-bit decimal count of seconds"},
        RefusedCase{"ClockTooLarge", "time 4294967296\n",
                    "trace line 1: \"time 4294967296\": expected time and a 32-bit decimal count of seconds"},
        RefusedCase{"RepeatNothing", "repeat 1 1\n",
                    "trace line 1: \"repeat 1 1\": only 0 event lines since the start or the last repeat"},
        RefusedCase{"RepeatZeroTimes", "kbhit 0\nrepeat 0 1\n",
                    "trace line 2: \"repeat 0 1\": expected repeat COUNT LINES, both at least 1"},
        RefusedCase{"RepeatZeroLines", "kbhit 0\nrepeat 3 0\n",
                    "trace line 2: \"repeat 3 0\": expected repeat COUNT LINES, both at least 1"},
        RefusedCase{"RepeatTooManyLines", "kbhit 0\n# note\nkbhit 1\nrepeat 3 3\n",
                    "trace line 4: \"repeat 3 3\": only 2 event lines since the start or the last repeat"},
        // No nesting: a repeat never takes in a repeat line or what lies before it.
        RefusedCase{"RepeatReachingBehindARepeat", "kbhit 0\nrepeat 2 1\nkbhit 1\nrepeat 1 2\n",
                    "trace line 4: \"repeat 1 2\": only 1 event lines since the start or the last repeat"},
        RefusedCase{"RepeatWithoutLines", "kbhit 0\nrepeat 3\n",
                    "trace line 2: \"repeat 3\": expected repeat COUNT LINES, both at least 1"}),
    CaseName());

// The message carries the path and the system's reason, so a mistyped name can be told from a file
// that does not parse.
TEST(TraceReader, MissingFileIsNamed) {
    auto result = trace::read_trace_file("/nonexistent/romburn.trace");
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result),
              "cannot read the trace /nonexistent/romburn.trace: No such file or directory");
}

// ---- the replay platform

// Collects the console text and the notes.
using Console = ScriptedPlatform;

const char* const kRecorded =
    "out8 0x176 0xa0 Drive Select\n"  // 1
    "in8 0x177 0x80 Status BSY\n"     // 2
    "kbhit 0\n"                       // 3
    "repeat 1 2\n"                    // 4
    "time 1593835520\n"               // 5
    "out16 0x170 0x0012 Data\n"       // 6
    "in16 0x170 0x8005 Data\n";       // 7

// Makes the accesses in the recorded order; reads, key polls and the clock return the recorded
// values, and a write passes when port and value agree.
TEST(ReplayPlatform, AnswersReadsKeyPollsAndClockFromTheTraceAndTakesMatchingWrites) {
    const auto recorded = parsed(kRecorded);
    Console console;
    sim::ReplayPlatform replay(recorded, console);
    replay._outp(0x176, 0xA0);
    EXPECT_EQ(replay._inp(0x177), 0x80);
    EXPECT_FALSE(replay._kbhit());
    EXPECT_EQ(replay._inp(0x177), 0x80);
    EXPECT_FALSE(replay._kbhit());
    EXPECT_EQ(replay.time(), 1593835520u);
    replay._outpw(0x170, 0x0012);
    // With one event left, unused describes it by line and text. After the read below has taken it
    // the result is empty, which is how a complete replay is told from one that stopped early.
    EXPECT_EQ(replay.unused(), "trace line 7 was not used: in16 0x170 0x8005 Data");
    EXPECT_EQ(replay._inpw(0x170), 0x8005);
    EXPECT_EQ(replay.unused(), std::nullopt);
    // Console text and notes go straight to the console and are not matched against the trace:
    // they are accepted here although all its events are used up.
    replay.write("Old ");
    replay.diagnostic("a note\n");
    EXPECT_EQ(console.console, "Old ");
    EXPECT_EQ(console.diagnostics, "a note\n");
}

// `access` is the one call that must be refused, made after `matching` good ones; the message is
// compared whole.
struct MismatchCase {
    const char* name;
    std::size_t matching;  // accesses that match before the one that differs
    std::function<void(Platform&)> access;
    std::string message;
};

class ReplayMismatch : public ::testing::TestWithParam<MismatchCase> {};

// The accesses of kRecorded in order, as a program would make them.
void matching_accesses(Platform& platform, std::size_t count) {
    // One step for each of the eight events, the repeated pair written out. `count` must not
    // exceed 8, the length of this array; 8 uses up the trace. The values read are dropped, since
    // only the position in the trace matters here.
    const std::function<void()> steps[] = {
        [&] { platform._outp(0x176, 0xA0); },    [&] { platform._inp(0x177); },  [&] { platform._kbhit(); },
        [&] { platform._inp(0x177); },           [&] { platform._kbhit(); },     [&] { platform.time(); },
        [&] { platform._outpw(0x170, 0x0012); }, [&] { platform._inpw(0x170); },
    };
    for (std::size_t k = 0; k < count; ++k) steps[k]();
}

// The replay reports a difference by throwing from the access itself, so the program under replay
// cannot go on with a wrong answer.
TEST_P(ReplayMismatch, StopsWithOneLineNamingTheTraceLine) {
    const MismatchCase& c = GetParam();
    const auto recorded = parsed(kRecorded);
    Console console;
    sim::ReplayPlatform replay(recorded, console);
    // Kept outside the try block: a mismatch among these accesses is a fault in the setup and must
    // fail the test, not be compared with the expected message.
    matching_accesses(replay, c.matching);
    try {
        c.access(replay);
        // Reached only when the access did not throw.
        FAIL() << "the access was taken";
    } catch (const sim::ReplayMismatch& mismatch) {
        EXPECT_EQ(std::string(mismatch.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accesses, ReplayMismatch,
    ::testing::Values(
        MismatchCase{"WrittenValue", 0, [](Platform& p) { p._outp(0x176, 0xB0); },
                     "trace line 1: expected out8 0x176 0xa0 Drive Select, came out8 0x176 0xb0 Drive Select"},
        MismatchCase{"WrittenPort", 0, [](Platform& p) { p._outp(0x1F6, 0xA0); },
                     "trace line 1: expected out8 0x176 0xa0 Drive Select, came out8 0x1f6 0xa0 Drive Select"},
        MismatchCase{"ReadInsteadOfWrite", 0, [](Platform& p) { p._inp(0x176); },
                     "trace line 1: expected out8 0x176 0xa0 Drive Select, came in8 0x176 Drive Select"},
        MismatchCase{"ReadOfAnotherPort", 1, [](Platform& p) { p._inp(0x1F7); },
                     "trace line 2: expected in8 0x177 0x80 Status BSY, came in8 0x1f7 Status"},
        MismatchCase{"ClockInsteadOfKey", 2, [](Platform& p) { p.time(); },
                     "trace line 3: expected kbhit 0, came time"},
        MismatchCase{
            "InsideTheRepeat", 3, [](Platform& p) { p._kbhit(); },
            "trace line 2 (pass 1 of 1 of the repeat on line 4): expected in8 0x177 0x80 Status BSY, came kbhit"},
        MismatchCase{"KeyInsteadOfClock", 5, [](Platform& p) { p._kbhit(); },
                     "trace line 5: expected time 1593835520, came kbhit"},
        MismatchCase{"WrittenWord", 6, [](Platform& p) { p._outpw(0x170, 0x1200); },
                     "trace line 6: expected out16 0x170 0x0012 Data, came out16 0x170 0x1200 Data"},
        MismatchCase{"ByteInsteadOfWord", 7, [](Platform& p) { p._inp(0x170); },
                     "trace line 7: expected in16 0x170 0x8005 Data, came in8 0x170 Data"},
        MismatchCase{"MoreThanTheTraceHolds", 8, [](Platform& p) { p._inp(0x177); },
                     "the trace ends at line 7, but came in8 0x177 Status"}),
    CaseName());

}  // namespace
}  // namespace romburn::test
