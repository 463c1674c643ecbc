// The trace writer: identical consecutive poll passes folded into exact
// repeat lines (and nothing else folded), every sequence read back as it was
// written whatever the buffer boundaries, a write failure reported at the
// end, and the trace written out by every signal that ends the process,
// with the fold in progress completed.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "signals/signal_exit.h"
#include "support/child_process.h"
#include "support/run_helpers.h"
#include "support/trace_walk.h"
#include "trace/trace_reader.h"
#include "trace/trace_writer.h"

namespace romburn::test {
namespace {

using trace::Event;
using trace::Kind;

// One step of what a writer is given: an event, or a comment when `comment`
// is set.
struct Step {
    Event event{};
    const char* comment = nullptr;
};

void give(trace::TraceWriter& writer, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (step.comment != nullptr) {
            writer.comment(step.comment);
        } else {
            writer.event(step.event);
        }
    }
}

class TempFile {
public:
    TempFile() {
        char name[] = "/tmp/romburn-trace-writer-XXXXXX";
        fd_ = ::mkstemp(name);
        EXPECT_GE(fd_, 0);
        path_ = name;
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    // The descriptor, for a writer to own.
    int take() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    std::string text() const {
        std::ifstream file(path_, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

std::string written(const std::vector<Step>& steps) {
    TempFile file;
    {
        trace::TraceWriter writer(file.take());
        give(writer, steps);
        EXPECT_EQ(writer.finish(), std::nullopt);
    }
    return file.text();
}

// Events of the simulated secondary master's waits.
constexpr Event kSelect{Kind::Out8, 0x176, 0xA0};
constexpr Event kBusy{Kind::In8, 0x177, 0x80};
constexpr Event kReady{Kind::In8, 0x177, 0x50};
constexpr Event kNoKey{Kind::KbHit, 0, 0};
constexpr Event kWord{Kind::Out16, 0x170, 0xFFFF};
constexpr Event kWordIn{Kind::In16, 0x170, 0x0000};
Event clock_at(std::uint32_t seconds) { return {Kind::Time, 0, seconds}; }
Event register_read(std::uint16_t offset, std::uint8_t value) {
    return {Kind::In8, static_cast<std::uint16_t>(0x170 + offset), value};
}

std::vector<Step> steps_of(std::initializer_list<Event> events) {
    std::vector<Step> steps;
    for (const Event& event : events) steps.push_back({event});
    return steps;
}
std::vector<Step> times(std::size_t count, std::vector<Step> pass) {
    std::vector<Step> steps;
    for (std::size_t k = 0; k < count; ++k) steps.insert(steps.end(), pass.begin(), pass.end());
    return steps;
}
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FoldCase {
    const char* name;
    std::vector<Step> steps;
    std::string text;
};
using test::PrintTo;

class Folding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Folding, WritesExactlyTheseLines) { EXPECT_EQ(written(GetParam().steps), GetParam().text); }

// A pass of nine distinct events: one more than the longest pass folded.
std::vector<Step> nine_reads() {
    std::vector<Step> pass;
    for (std::uint8_t k = 0; k < 9; ++k) pass.push_back({register_read(4, k)});
    return pass;
}
std::string nine_read_lines() {
    std::string text;
    for (int k = 0; k < 9; ++k) text += "in8 0x174 0x0" + std::to_string(k) + " Byte Count Low\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Passes, Folding,
    ::testing::Values(
        // The busy wait: one Status read, five passes with BSY, then a pass
        // that finds it clear. The first pass stays as it is, the other four
        // are its repeat; the last pass's select is held, then written out.
        FoldCase{"BusyWait",
                 steps_of({kBusy}) + times(5, steps_of({kSelect, kBusy, kNoKey})) + steps_of({kSelect, kReady}),
                 "in8 0x177 0x80 Status BSY\n"
                 "out8 0x176 0xa0 Drive Select\n"
                 "in8 0x177 0x80 Status BSY\n"
                 "kbhit 0\n"
                 "repeat 4 3\n"
                 "out8 0x176 0xa0 Drive Select\n"
                 "in8 0x177 0x50 Status DRDY DSC\n"},
        FoldCase{"OneSecondDelay", times(1000, steps_of({clock_at(100)})) + steps_of({clock_at(101)}),
                 "time 100\nrepeat 999 1\ntime 101\n"},
        // The trace ends in the middle of a pass: the passes matched, then
        // the events of the unfinished one.
        FoldCase{"EndsInsideAPass", times(3, steps_of({kSelect, kBusy})) + steps_of({kSelect}),
                 "out8 0x176 0xa0 Drive Select\nin8 0x177 0x80 Status BSY\nrepeat 2 2\nout8 0x176 0xa0 Drive Select\n"},
        // A pass that breaks off before it is whole folds nothing.
        FoldCase{"PassBrokenOffEarly", steps_of({kSelect, kBusy, kNoKey, kSelect, kBusy, kReady}),
                 "out8 0x176 0xa0 Drive Select\nin8 0x177 0x80 Status BSY\nkbhit 0\n"
                 "out8 0x176 0xa0 Drive Select\nin8 0x177 0x80 Status BSY\nin8 0x177 0x50 Status DRDY DSC\n"},
        // Image words and reply words keep a line each, whatever their values.
        FoldCase{"DataWordsNeverFold", steps_of({kWord, kWord, kWord, kWordIn, kWordIn}),
                 "out16 0x170 0xffff Data\nout16 0x170 0xffff Data\nout16 0x170 0xffff Data\n"
                 "in16 0x170 0x0000 Data\nin16 0x170 0x0000 Data\n"},
        // A word transfer ends a fold, and a pass never reaches back over it.
        FoldCase{"WordEndsAFold", times(3, steps_of({clock_at(5)})) + steps_of({kWord, clock_at(5), kWord}),
                 "time 5\nrepeat 2 1\nout16 0x170 0xffff Data\ntime 5\nout16 0x170 0xffff Data\n"},
        // So does a comment.
        FoldCase{"CommentEndsAFold",
                 times(3, steps_of({clock_at(7)})) + std::vector<Step>{{{}, "inquiry"}} + steps_of({clock_at(7)}),
                 "time 7\nrepeat 2 1\n# inquiry\ntime 7\n"},
        // A repeat never takes in the lines before another repeat: no nesting.
        FoldCase{"NoPassReachesBehindARepeat", steps_of({kNoKey, kNoKey, kNoKey, kSelect, kNoKey, kSelect, kNoKey}),
                 "kbhit 0\nrepeat 2 1\nout8 0x176 0xa0 Drive Select\nkbhit 0\nrepeat 1 2\n"},
        FoldCase{"LongestPassFolded",
                 [] {
                     std::vector<Step> pass;
                     for (std::uint8_t k = 0; k < 8; ++k) pass.push_back({register_read(5, k)});
                     return times(3, pass);
                 }(),
                 [] {
                     std::string text;
                     for (int k = 0; k < 8; ++k) text += "in8 0x175 0x0" + std::to_string(k) + " Byte Count High\n";
                     return text + "repeat 2 8\n";
                 }()},
        FoldCase{"LongerPassNotFolded", times(2, nine_reads()), nine_read_lines() + nine_read_lines()}),
    CaseName());

// What a trace reader makes of a file: its events in order, repeats expanded.
std::vector<Event> read_back(const std::string& text) { return events_of(parsed(text)); }

// Sequences drawn from a few events, so that passes of every length come and
// go, some of them long enough for the buffer to go out several times over.
TEST(Folding, EverySequenceReadsBackAsItWasWritten) {
    const Event alphabet[] = {kSelect, kBusy, kReady, kNoKey, kWord, clock_at(9), register_read(4, 0x14)};
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const std::size_t length = seed % 10 == 0 ? 400'000 : 50 + random() % 3000;
        const std::size_t letters = 2 + seed % 6;
        std::vector<Event> events;
        while (events.size() < length) {
            // A pass of 1 to 9 events, repeated 1 to 40 times.
            std::vector<Event> pass(1 + random() % 9);
            for (Event& event : pass) event = alphabet[random() % letters];
            const std::size_t count = 1 + random() % 40;
            for (std::size_t k = 0; k < count && events.size() < length; ++k)
                events.insert(events.end(), pass.begin(), pass.end());
        }
        std::vector<Step> steps;
        steps.reserve(events.size());
        for (const Event& event : events) steps.push_back({event});
        const std::string text = written(steps);
        EXPECT_EQ(read_back(text), events);
    }
}

TEST(TraceWriter, WriteFailureIsReportedAtTheEnd) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    trace::TraceWriter writer(fd);
    for (std::uint32_t k = 0; k < 10'000; ++k) writer.event({Kind::Out16, 0x170, k});
    EXPECT_EQ(writer.finish(), std::optional<std::string>(std::strerror(ENOSPC)));
    EXPECT_EQ(writer.finish(), std::nullopt);
}

TEST(TraceWriter, NothingIsWrittenAfterTheEnd) {
    TempFile file;
    trace::TraceWriter writer(file.take());
    writer.event(kSelect);
    EXPECT_EQ(writer.finish(), std::nullopt);
    writer.event(kBusy);
    writer.comment("late");
    EXPECT_EQ(writer.finish(), std::nullopt);
    EXPECT_EQ(file.text(), "out8 0x176 0xa0 Drive Select\n");
}

// ---- signals

struct SignalCase {
    const char* name;
    std::vector<Step> steps;
};

// Lines enough to fill the buffer more than once before the wait.
std::vector<Step> image_block_then(const std::vector<Step>& wait) {
    std::vector<Step> steps{{{}, "flash write"}};
    for (std::uint32_t k = 0; k < 9000; ++k) steps.push_back({Event{Kind::Out16, 0x170, k}});
    return steps + wait;
}

const SignalCase kSignalCases[] = {
    {"InsideAPass",
     image_block_then(steps_of({kBusy}) + times(40, steps_of({kSelect, kBusy, kNoKey})) + steps_of({kSelect}))},
    {"AtTheEndOfAPass", image_block_then(times(40, steps_of({kSelect, kBusy, kNoKey})))},
    {"PassNotYetWhole", image_block_then(steps_of({kSelect, kBusy, kNoKey, kSelect, kBusy}))},
    {"NoWait", image_block_then({})},
};

// A child that records the steps and then waits to be signalled; the parent
// learns that the steps are recorded.
pid_t child_recording(const std::string& path, const std::vector<Step>& steps) {
    return ready_child([&](const ReadyCall& ready) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) ready(false);
        trace::TraceWriter writer(fd);
        give(writer, steps);
        ready(true);
    });
}

// Whatever the signal, the file holds what a normal end would have written.
TEST(TraceWriter, EverySignalThatEndsTheProcessWritesTheWholeTraceFirst) {
    for (const SignalCase& c : kSignalCases) {
        const std::string complete = written(c.steps);
        for (const int signal_number : terminating_signals()) {
            SCOPED_TRACE(std::string(c.name) + ", " + ::strsignal(signal_number));
            TempFile file;
            const pid_t child = child_recording(file.path(), c.steps);
            ASSERT_GT(child, 0);
            ASSERT_EQ(::kill(child, signal_number), 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), signal_number);
            EXPECT_EQ(file.text(), complete);
        }
    }
}

}  // namespace
}  // namespace romburn::test
