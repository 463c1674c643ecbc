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

#include "sim/replay_platform.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/trace_walk.h"
#include "trace/line_reader.h"
#include "trace/trace_reader.h"

namespace romburn::test {
namespace {

using trace::Event;
using trace::Kind;
using trace::LineReader;

struct ReadLine {
    std::string text;
    bool cut;
    bool operator==(const ReadLine&) const = default;
};

std::vector<ReadLine> lines_of(LineReader& reader) {
    std::vector<ReadLine> lines;
    LineReader::Line line;
    while (reader.next(line) == LineReader::Result::Line) lines.push_back({std::string(line.text), line.cut});
    return lines;
}

const std::string kLong(LineReader::kMaxLine + 1, 'x');
const std::string kLongest(LineReader::kMaxLine, 'y');

TEST(LineReader, GivesTheSameLinesForEveryBufferSizeAndCutsOnlyOverlongLines) {
    const std::string text = "kbhit 0\n\n" + kLongest + "\n" + kLong + "\nlast";
    const std::vector<ReadLine> expected{{"kbhit 0", false},
                                         {"", false},
                                         {kLongest, false},
                                         {std::string(LineReader::kMaxLine, 'x'), true},
                                         {"last", false}};
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, LineReader::kMaxLine, std::size_t{65536}}) {
        SCOPED_TRACE("block " + std::to_string(block));
        LineReader memory(text, block);
        EXPECT_EQ(lines_of(memory), expected);

        const int fd = temporary_file();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        LineReader file(fd, block);
        EXPECT_EQ(lines_of(file), expected);
        ::close(fd);
    }
}

TEST(LineReader, AFailedReadIsReportedWithItsError) {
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
    const auto recorded = parsed("# " + std::string(1 << 20, 'c') + "\nkbhit 1\n");
    EXPECT_EQ(events_of(recorded), (std::vector<Event>{{Kind::KbHit, 0, 1}}));
    EXPECT_EQ(recorded.line_count, 2u);

    auto refused = trace::parse_trace("kbhit 0\nin8 0x177 0x50 Status" + std::string(1 << 20, '\x1b') + "\nkbhit 0\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    std::string shown = "in8 0x177 0x50 Status";
    while (shown.size() < 21 + 4 * 59) shown += "\\x1b";
    EXPECT_EQ(std::get<std::string>(refused), "trace line 2: \"" + shown + "\"... is longer than 4096 bytes");
}

TEST(TraceStream, ARepeatCountsAtMostSixtyFourLines) {
    std::string text;
    for (int k = 0; k < 65; ++k) text += k % 2 == 0 ? "kbhit 0\n" : "kbhit 1\n";
    EXPECT_EQ(events_of(parsed(text + "repeat 2 64\n")).size(), 65u + 2 * 64);
    auto refused = trace::parse_trace(text + "repeat 2 65\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), "trace line 66: \"repeat 2 65\": a repeat counts at most 64 event lines");
}

// The largest count is walked lazily: its first passes come at once, and
// what is left over is named without walking the rest.
TEST(TraceStream, AHugeRepeatCountIsWalkedWithoutExpandingIt) {
    const auto recorded = parsed("time 5\nkbhit 0\nrepeat 18446744073709551615 2\n");
    ScriptedPlatform console;
    sim::ReplayPlatform replay(recorded, console);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(replay.time(), 5u);
        EXPECT_FALSE(replay._kbhit());
    }
    EXPECT_EQ(replay.unused(),
              "trace line 1 (pass 3 of 18446744073709551615 of the repeat on line 3) was not used: time 5");
}

// LF and CRLF line breaks read the same, comments and all.
TEST(TraceStream, CrlfLineBreaksReadAsLfOnes) {
    const std::string lf =
        "# console \"Old \"\nout8 0x176 0xa0 Drive Select\nin8 0x177 0x80 Status BSY\nkbhit 0\n"
        "repeat 3 2\ntime 17\n\n";
    std::string crlf;
    for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const auto from_lf = parsed(lf);
    const auto from_crlf = parsed(crlf);
    EXPECT_EQ(events_of(from_crlf), events_of(from_lf));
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
    for (const Case c : {Case{100, false}, Case{trace::kMaxUnseekableTrace, true}}) {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(pipe_fds[0]);
            std::string text = "# " + std::string(c.comment_bytes, 'c') + "\nkbhit 1\n";
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(pipe_fds[1], text.data() + done, text.size() - done);
                if (n <= 0) ::_exit(1);
                done += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        const std::string path = "/proc/self/fd/" + std::to_string(pipe_fds[0]);
        auto read = trace::read_trace_file(path);
        ::close(pipe_fds[0]);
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

}  // namespace
}  // namespace romburn::test
