// Reading a trace as a stream: lines come out the same whatever the read
// buffer's size, a line longer than the bound is cut and marked without
// being kept, and a trace is read in place again as the cursor walks it, so
// a file that changes under the replay, a pipe, a huge repeat count and
// CRLF line breaks are each handled in bounded memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "replay/replay_platform.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/trace_walk.h"
#include "trace/line_reader.h"
#include "trace/trace_reader.h"

namespace romburn::test {
namespace {

using test::PrintTo;

using trace::Event;
using trace::Kind;
using trace::LineReader;

// Holds its own copy of the text, so lines already collected stay as they were while the same
// `line` is filled again by the next call.
struct ReadLine {
    std::string text;
    bool cut;
    // Compares the cut mark as well as the text, so an expected list also fixes which lines were
    // marked.
    bool operator==(const ReadLine&) const = default;
};

// A text as the bytes ImageDir writes.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    // The span only points into `text`. A temporary string passed straight into a call lives until
    // that call is done, but a span kept longer would dangle.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Drains the reader. Every result other than Line ends the loop, a failed read included, so a
// failure shows up only as lines missing from the comparison.
std::vector<ReadLine> lines_of(LineReader& reader) {
    std::vector<ReadLine> lines;
    LineReader::Line line;
    while (reader.next(line) == LineReader::Result::Line) lines.push_back({std::string(line.text), line.cut});
    return lines;
}

// These two sit on either side of the bound: kLong is one byte over and must be cut, kLongest fits
// exactly and must not be.
const std::string kLong(LineReader::kMaxLine + 1, 'x');
const std::string kLongest(LineReader::kMaxLine, 'y');

TEST(LineReader, GivesTheSameLinesForEveryBufferSizeAndCutsOnlyOverlongLines) {
    // Covers an empty line, a line at the bound, one past it, and a last line with no line break,
    // which must still be given.
    const std::string text = "kbhit 0\n\n" + kLongest + "\n" + kLong + "\nlast";
    const std::vector<ReadLine> expected{{"kbhit 0", false},
                                         {"", false},
                                         {kLongest, false},
                                         {std::string(LineReader::kMaxLine, 'x'), true},
                                         {"last", false}};
    // With a block of 1 every byte arrives in its own read, so each line is pieced together across
    // reads; 65536 takes in the whole text at once. The small odd size moves the block edges to
    // different places within the lines.
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, LineReader::kMaxLine, std::size_t{65536}}) {
        SCOPED_TRACE("block " + std::to_string(block));
        LineReader memory(text, block);
        EXPECT_EQ(lines_of(memory), expected);

        const int fd = temporary_file();
        ASSERT_GE(fd, 0);
        // The write leaves the descriptor's offset at the end of the text and nothing here seeks
        // back, so the reader itself has to begin at the start of the file.
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        LineReader file(fd, block);
        EXPECT_EQ(lines_of(file), expected);
        ::close(fd);
    }
}

TEST(LineReader, AFailedReadIsReportedWithItsError) {
    // A directory can be opened read-only, but read() on it fails with EISDIR. That gives a valid
    // descriptor whose very first read fails.
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    LineReader reader(fd);
    LineReader::Line line;
    EXPECT_EQ(reader.next(line), LineReader::Result::Failed);
    EXPECT_EQ(reader.error(), EISDIR);
    ::close(fd);
}

// A source closes its descriptor when it goes: a copy would close it twice.
static_assert(!std::is_copy_constructible_v<trace::TraceSource> && !std::is_copy_assignable_v<trace::TraceSource>);

TEST(TraceStream, ALongCommentIsSkippedAndALongEventLineIsRefusedQuotedAndCut) {
    // The comment runs to a mebibyte, far over the line bound, yet it is not refused: the bound is
    // an error only for lines that carry an event.
    const auto recorded = parsed("# " + std::string(1 << 20, 'c') + "\nkbhit 1\n");
    EXPECT_EQ(events_of(recorded), (std::vector<Event>{{Kind::KbHit, 0, 1}}));
    // The skipped comment still counts as a line, which keeps the line numbers in later messages
    // right.
    EXPECT_EQ(recorded.line_count, 2u);

    // The filler is the escape byte, so this also checks that a refusal never prints raw control
    // characters.
    auto refused = trace::parse_trace("kbhit 0\nin8 0x177 0x50 Status" + std::string(1 << 20, '\x1b') + "\nkbhit 0\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    // The quote is limited by bytes of the line, not by printed characters: 21 plain bytes and 59
    // escape bytes make 80, and each escape byte prints as the four characters \x1b, so the quoted
    // text is 21 + 4 * 59 = 257 characters long.
    std::string shown = "in8 0x177 0x50 Status";
    while (shown.size() < 21 + 4 * 59) shown += "\\x1b";
    EXPECT_EQ(std::get<std::string>(refused), "trace line 2: \"" + shown + "\"... is longer than 4096 bytes");
}

TEST(TraceStream, ARepeatCountsAtMostSixtyFourLines) {
    std::string text;
    // One line more than a repeat may count, so that "repeat 2 65" below has enough lines before
    // it and can be refused only for the limit.
    for (int k = 0; k < 65; ++k) text += k % 2 == 0 ? "kbhit 0\n" : "kbhit 1\n";
    // The lines themselves are replayed once and the repeat adds two passes over the last 64 of
    // them: 65 + 128 = 193 events.
    EXPECT_EQ(events_of(parsed(text + "repeat 2 64\n")).size(), 65u + 2 * 64);
    auto refused = trace::parse_trace(text + "repeat 2 65\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), "trace line 66: \"repeat 2 65\": a repeat counts at most 64 event lines");
}

// The largest count the event bound leaves is walked lazily: its first
// passes come at once, and what is left over is named without walking the
// rest.
TEST(TraceStream, AHugeRepeatCountIsWalkedWithoutExpandingIt) {
    // The two lines as written take two events of the bound and each pass takes two more, hence
    // (bound - 2) / 2. With a bound of 600000000 that is 299999999 passes.
    const std::string largest = std::to_string((trace::kMaxTraceEvents - 2) / 2);
    const auto recorded = parsed("time 5\nkbhit 0\nrepeat " + largest + " 2\n");
    ScriptedPlatform console;
    sim::ReplayPlatform replay(recorded, console);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(replay.time(), 5u);
        EXPECT_FALSE(replay._kbhit());
    }
    EXPECT_EQ(replay.unused(), "trace line 1 (pass 3 of " + largest + " of the repeat on line 3) was not used: time 5");
}

// LF and CRLF line breaks read the same, comments and all.
TEST(TraceStream, CrlfLineBreaksReadAsLfOnes) {
    // Ends in an empty line, which becomes a lone CR LF in the other text and must not be taken
    // for an event there.
    const std::string lf =
        "# console \"Old \"\nout8 0x176 0xa0 Drive Select\nin8 0x177 0x80 Status BSY\nkbhit 0\n"
        "repeat 3 2\ntime 17\n\n";
    std::string crlf;
    for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const auto from_lf = parsed(lf);
    const auto from_crlf = parsed(crlf);
    EXPECT_EQ(events_of(from_crlf), events_of(from_lf));
    // A fixed count keeps the comparison above from passing when both readings go wrong alike:
    // three event lines, three passes of two lines and the time line give 3 + 6 + 1 = 10.
    EXPECT_EQ(events_of(from_crlf).size(), 10u);
    EXPECT_EQ(from_crlf.line_count, from_lf.line_count);
}

// The trace is checked whole before the run and read again as it is
// replayed: a file changed meanwhile stops the replay with one line.
TEST(TraceStream, AFileChangedAfterTheCheckStopsTheReplay) {
    ImageDir dir;
    const std::string path = dir.file("changing.trace");
    const std::string before = "out8 0x176 0xa0 Drive Select\nkbhit 0\n";
    const std::string after = "out8 0x176 0xa0 Drive Select\nkbhit 7\n";
    dir.write("changing.trace", std::span(reinterpret_cast<const std::uint8_t*>(before.data()), before.size()));
    auto read = trace::read_trace_file(path);
    ASSERT_TRUE(std::holds_alternative<trace::Trace>(read)) << std::get<std::string>(read);
    // Opened without O_TRUNC, so the same file is changed in place and is at no time empty.
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, after.data(), after.size(), 0), static_cast<ssize_t>(after.size()));
    ::close(fd);

    ScriptedPlatform console;
    sim::ReplayPlatform replay(std::get<trace::Trace>(read), console);
    try {
        replay._outp(0x176, 0xA0);
        replay._kbhit();
        FAIL() << "the changed line was taken";
    } catch (const sim::ReplayMismatch& mismatch) {
        EXPECT_EQ(std::string(mismatch.what()),
                  "the trace no longer reads as it did before the run: trace line 2: \"kbhit 7\": expected kbhit 0 or "
                  "kbhit 1");
    }
}

// A pipe cannot be read twice: its bytes are kept, up to the bound.
TEST(TraceStream, APipeIsReadIntoMemoryUpToItsBound) {
    struct Case {
        std::size_t comment_bytes;
        bool refused;
    };
    // The second case passes the bound by 11 bytes: "# " before the comment, then its line break
    // and the 8 bytes of the event line.
    for (const Case c : {Case{100, false}, Case{trace::kMaxUnseekableTrace, true}}) {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        // A pipe holds far less than the larger trace, so writing and reading in one process would
        // block for good in write().
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        // The child drops its copy of the read end first. While it held one, the pipe would still
        // have a reader, and a write after the parent stopped reading would block and not fail.
        if (writer == 0) {
            ::close(pipe_fds[0]);
            std::string text = "# " + std::string(c.comment_bytes, 'c') + "\nkbhit 1\n";
            std::size_t done = 0;
            // A write to a pipe may take only part of the bytes, so the loop goes on from where
            // the last one stopped.
            while (done < text.size()) {
                const ssize_t n = ::write(pipe_fds[1], text.data() + done, text.size() - done);
                // Leaves by _exit so that the child neither returns into the test runner nor
                // flushes stdio buffers inherited from the parent.
                if (n <= 0) ::_exit(1);
                done += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        // The parent's own write end must be closed by now, or the reader would wait forever for
        // an end of input. The /proc path gives the pipe a name, since read_trace_file takes a
        // path.
        const std::string path = "/proc/self/fd/" + std::to_string(pipe_fds[0]);
        auto read = trace::read_trace_file(path);
        ::close(pipe_fds[0]);
        // The status is collected but not checked: when the trace is refused early, closing the
        // read end can end the writer by SIGPIPE. That close has to come before the wait, or a
        // writer blocked on a full pipe would never finish.
        int status = 0;
        ::waitpid(writer, &status, 0);
        if (c.refused) {
            ASSERT_TRUE(std::holds_alternative<std::string>(read));
            EXPECT_EQ(std::get<std::string>(read), path +
                                                       ": a trace that is not a regular file is read into memory, and "
                                                       "this one is longer than 67108864 bytes");
        } else {
            ASSERT_TRUE(std::holds_alternative<trace::Trace>(read)) << std::get<std::string>(read);
            EXPECT_EQ(events_of(std::get<trace::Trace>(read)), (std::vector<Event>{{Kind::KbHit, 0, 1}}));
        }
    }
}

// ---- the events a trace may replay, repeats unfolded

struct EventBoundCase {
    const char* name;
    std::string text;
    std::string refusal;  // empty: the trace is taken
};

class TraceEventBound : public ::testing::TestWithParam<EventBoundCase> {};

TEST_P(TraceEventBound, IsCheckedBeforeTheRunWithTheLineThatPassesIt) {
    const auto read = trace::parse_trace(GetParam().text);
    if (GetParam().refusal.empty()) {
        // The streamed text is evaluated only when the check fails, which is when the variant
        // holds the string; on success std::get would throw here.
        EXPECT_TRUE(std::holds_alternative<trace::Trace>(read)) << std::get<std::string>(read);
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_EQ(std::get<std::string>(read), GetParam().refusal);
    }
}

const std::string kBeyond =
    ": the trace would replay more than 600000000 events (repeats unfolded), more than an update takes";

// The bound counts the lines as written plus every pass. ExactlyTheBound gives 2 + 2 * 299999999 =
// 600000000 and is taken; one pass more gives 600000002. Two cases would wrap in 64 bits and look
// small: 18446744073709551615 + 2 becomes 1, and 9223372036854775808 * 2 becomes 0. The last two
// show that the sum runs over the whole trace: 1 + 400000000 + 1 + 200000000 is refused at the
// second repeat, and 1 + 599999999 is just full, so the next plain event line is refused.
INSTANTIATE_TEST_SUITE_P(
    Traces, TraceEventBound,
    ::testing::Values(EventBoundCase{"ExactlyTheBound", "kbhit 0\nkbhit 1\nrepeat 299999999 2\n", ""},
                      EventBoundCase{"OnePassBeyond", "kbhit 0\nkbhit 1\nrepeat 300000000 2\n",
                                     "trace line 3: \"repeat 300000000 2\"" + kBeyond},
                      EventBoundCase{"TheLargestCount", "time 5\nkbhit 0\nrepeat 18446744073709551615 1\n",
                                     "trace line 3: \"repeat 18446744073709551615 1\"" + kBeyond},
                      EventBoundCase{"LargestCountTimesLines", "kbhit 0\nkbhit 1\nrepeat 9223372036854775808 2\n",
                                     "trace line 3: \"repeat 9223372036854775808 2\"" + kBeyond},
                      EventBoundCase{"TwoRepeatsTogether",
                                     "kbhit 0\nrepeat 400000000 1\n# between\nkbhit 1\nrepeat 200000000 1\n",
                                     "trace line 5: \"repeat 200000000 1\"" + kBeyond},
                      EventBoundCase{"AnEventLinePastTheBound", "kbhit 0\nrepeat 599999999 1\nkbhit 1\n",
                                     "trace line 3: \"kbhit 1\"" + kBeyond}),
    CaseName());

// ---- a line at the length limit with CR LF

// The limit counts a line without its line break: LF or CR LF.
TEST(LineReader, ACarriageReturnBeforeTheLineFeedIsNoPartOfTheLimit) {
    const std::string at_limit(LineReader::kMaxLine, 'a');
    const std::string past_limit(LineReader::kMaxLine + 1, 'b');
    // Four lines: at the limit with CR LF, one byte past it with CR LF, at the limit with a CR
    // that another byte follows, and at the limit with a CR that ends the input.
    const std::string text = at_limit + "\r\n" + past_limit + "\r\n" + at_limit + "\rx\n" + at_limit + "\r";
    // A CR just past the limit is kept in the text and does not cut the line, whether a line feed
    // or the end of the input follows. In the third line an x follows, so the CR counts as
    // content, the line is too long, and the CR is dropped with the rest.
    const std::vector<ReadLine> expected{{at_limit + "\r", false},
                                         {std::string(LineReader::kMaxLine, 'b'), true},
                                         {at_limit, true},
                                         {at_limit + "\r", false}};
    // With a block of kMaxLine the first line's CR opens the second block, and with a block of 1
    // its LF comes in yet another read, so whether the CR counts cannot be settled from one block
    // alone.
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, LineReader::kMaxLine, std::size_t{65536}}) {
        SCOPED_TRACE("block " + std::to_string(block));
        LineReader memory(text, block);
        EXPECT_EQ(lines_of(memory), expected);
    }
}

TEST(TraceStream, AnEventLineOfTheLongestLengthReadsTheSameWithCrlf) {
    std::string line = "in8 0x177 0x50 Status";
    // Padded with spaces to exactly the limit, so the CR in the second text is the byte that would
    // tip the line over if it counted.
    line += std::string(LineReader::kMaxLine - line.size(), ' ');
    const auto lf = trace::parse_trace(line + "\nkbhit 0\n");
    const auto crlf = trace::parse_trace(line + "\r\nkbhit 0\r\n");
    ASSERT_TRUE(std::holds_alternative<trace::Trace>(lf)) << std::get<std::string>(lf);
    ASSERT_TRUE(std::holds_alternative<trace::Trace>(crlf)) << std::get<std::string>(crlf);
    EXPECT_EQ(events_of(std::get<trace::Trace>(crlf)), events_of(std::get<trace::Trace>(lf)));
    EXPECT_EQ(events_of(std::get<trace::Trace>(crlf)),
              (std::vector<Event>{{Kind::In8, 0x177, 0x50}, {Kind::KbHit, 0, 0}}));

    // One space more and the line is too long by its own content. The quote again stops at 80
    // bytes, the 21 of the event and 59 spaces.
    const auto longer = trace::parse_trace(line + " \r\nkbhit 0\r\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(longer));
    EXPECT_EQ(std::get<std::string>(longer),
              "trace line 1: \"in8 0x177 0x50 Status" + std::string(59, ' ') + "\"... is longer than 4096 bytes");
}

// ---- a trace that changes during the run and still parses

struct ChangeCase {
    const char* name;
    std::string after;  // the file's bytes once the check has read it
    std::string message;
};

class TraceChangedDuringTheRun : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(TraceChangedDuringTheRun, IsBlamedOnTheFileNotTheProgram) {
    ImageDir dir;
    dir.write("changing.trace", bytes_of("out8 0x176 0xa0 Drive Select\nkbhit 0\n"));
    auto read = trace::read_trace_file(dir.file("changing.trace"));
    ASSERT_TRUE(std::holds_alternative<trace::Trace>(read)) << std::get<std::string>(read);
    // The new text parses line by line, so the parser alone cannot notice the change; it has to be
    // told from a mismatch of the program's own.
    dir.write("changing.trace", bytes_of(GetParam().after));

    ScriptedPlatform console;
    sim::ReplayPlatform replay(std::get<trace::Trace>(read), console);
    // Stays empty when nothing complains, and then fails against the expected message. A change
    // may come out as an exception or as the text of unused(), and both end up here.
    std::string what;
    try {
        replay._outp(0x176, 0xA0);
        replay._kbhit();
        if (const auto left = replay.unused()) what = *left;
    } catch (const sim::ReplayMismatch& mismatch) {
        what = mismatch.what();
    }
    EXPECT_EQ(what, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TraceChangedDuringTheRun,
    ::testing::Values(
        ChangeCase{"AnotherValue", "out8 0x176 0xb0 Drive Select\nkbhit 0\n",
                   "the trace no longer reads as it did before the run: the file changed during the run (found at "
                   "trace line 1)"},
        ChangeCase{"CutShort", "out8 0x176 0xa0 Drive Select\n",
                   "the trace no longer reads as it did before the run: the file changed during the run (found at "
                   "trace line 1)"},
        ChangeCase{"LinesAdded", "out8 0x176 0xa0 Drive Select\nkbhit 0\ntime 9\n",
                   "the trace no longer reads as it did before the run: the file changed during the run (found at "
                   "trace line 3)"}),
    CaseName());

// The same trace, unchanged, replays as the program ran: a mismatch of the
// program's own is still the program's.
TEST(TraceChangedDuringTheRun, AnUnchangedFileStillBlamesTheProgram) {
    ImageDir dir;
    dir.write("same.trace", bytes_of("out8 0x176 0xa0 Drive Select\nkbhit 0\n"));
    auto read = trace::read_trace_file(dir.file("same.trace"));
    ASSERT_TRUE(std::holds_alternative<trace::Trace>(read)) << std::get<std::string>(read);
    ScriptedPlatform console;
    sim::ReplayPlatform replay(std::get<trace::Trace>(read), console);
    try {
        // The reverse of AnotherValue above: here the file keeps 0xa0 and the program writes 0xB0,
        // so the message names the expected and the actual write and says nothing of a changed
        // file.
        replay._outp(0x176, 0xB0);
        FAIL() << "a different write was taken";
    } catch (const sim::ReplayMismatch& mismatch) {
        EXPECT_EQ(std::string(mismatch.what()),
                  "trace line 1: expected out8 0x176 0xa0 Drive Select, came out8 0x176 0xb0 Drive Select");
    }
}

}  // namespace
}  // namespace romburn::test
