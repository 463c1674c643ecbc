// ROMBURN_TRACE and ROMBURN_SIM_REPLAY as a person uses them: a traced
// romburn-sim update that prints and ends exactly as an untraced one, its
// trace replayed to the same transcript, a changed image caught at the first
// word that differs, the refusals before anything runs (status 2), the
// differences found while running (status 3), romburn's own trace, and a
// trace written out by SIGTERM in the middle of a wait.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/child_process.h"
#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/read_until.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sim_run.h"
#include "support/text_match.h"
#include "support/usage_screen.h"
#ifdef ROMBURN_NOPORTS_PATH
#include "support/hw_program.h"
#endif
#include "trace/trace_reader.h"

namespace romburn::test {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

const std::string kUntilExecuting = kBanner + "Old F/W Version =  1.00\nCalculating!\nExecuting!\n";
const std::string kUpdated = kUntilExecuting + "Result F/W Version =  2.00\nFlash Rom Write complete!!\n\n\n";

void write_text(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string without_comments(const std::string& text) {
    std::string kept;
    for (const auto& line : lines_of(text)) {
        if (line.rfind('#', 0) != 0) kept += line + "\n";
    }
    return kept;
}

class TraceRun : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00"));
        dir_.write("NEW.BIN", image_);
    }
    ProgramOutcome sim(std::vector<std::string> words, Env env = {}) const {
        words.insert(words.begin(), ROMBURN_SIM_PATH);
        return run_program({words, dir_.path(), std::move(env), ""});
    }
    std::string file(const std::string& name) const { return (dir_.path() / name).string(); }
    // A traced update of NEW.BIN, kept as `name`.
    void record(const std::string& name) const {
        const auto outcome = sim({"NEW.BIN"}, {{"ROMBURN_TRACE", file(name)}});
        ASSERT_EQ(outcome.status, 64) << outcome.err;
    }

    ImageDir dir_;
    std::vector<std::uint8_t> image_;
};

TEST_F(TraceRun, TracedUpdatePrintsAndEndsAsAnUntracedOne) {
    const auto plain = sim({"NEW.BIN"});
    const auto traced = sim({"NEW.BIN"}, {{"ROMBURN_TRACE", file("run.trace")}});
    EXPECT_EQ(plain.out, kUpdated);
    EXPECT_EQ(traced.out, plain.out);
    EXPECT_EQ(traced.err, plain.err);
    EXPECT_EQ(traced.status, plain.status);
    EXPECT_EQ(traced.status, 64);

    const auto lines = lines_of(file_text(file("run.trace")));
    // The image's 2048 words per 4096-byte block, and the three six-word
    // packets: INQUIRY, the flash write, INQUIRY after the restart.
    const auto data_words = std::count_if(lines.begin(), lines.end(),
                                          [](const std::string& line) { return line.rfind("out16 0x170 ", 0) == 0; });
    EXPECT_EQ(data_words, 16 * 2048 + 18);
    const auto other_words = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("out16 ", 0) == 0 && line.rfind("out16 0x170 ", 0) != 0;
    });
    EXPECT_EQ(other_words, 0);

    // The header: what ran, with which arguments, when (the version line
    // appears once the build names a version).
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "# ROMBURN port trace");
    EXPECT_EQ(lines[1], "# program: romburn-sim");
    const std::size_t after_version = lines[2].rfind("# version: ", 0) == 0 ? 3 : 2;
    EXPECT_EQ(lines[after_version], "# arguments: \"NEW.BIN\"");
    EXPECT_TRUE(
        full_match(lines[after_version + 1], "# date: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} UTC"))
        << lines[after_version + 1];
    // A whole 128 KB update's trace stays under 2 MB; half of it, under 1 MB.
    EXPECT_LT(file_text(file("run.trace")).size(), 1'000'000u);
}

TEST_F(TraceRun, ReplayGivesTheSameTranscriptAndStatus) {
    record("run.trace");
    const auto replayed = sim({"NEW.BIN"}, {{"ROMBURN_SIM_REPLAY", file("run.trace")}});
    EXPECT_EQ(replayed.out, kUpdated);
    EXPECT_EQ(replayed.err, with_name("romburn-sim", final_status_note(0x40)));
    EXPECT_EQ(replayed.status, 64);
}

// The trace of a replay holds the recorded events again, line for line.
TEST_F(TraceRun, TraceOfAReplayHoldsTheSameEvents) {
    record("run.trace");
    const auto replayed =
        sim({"NEW.BIN"}, {{"ROMBURN_SIM_REPLAY", file("run.trace")}, {"ROMBURN_TRACE", file("again.trace")}});
    EXPECT_EQ(replayed.status, 64);
    EXPECT_EQ(without_comments(file_text(file("again.trace"))), without_comments(file_text(file("run.trace"))));
}

// A drive that takes longer or shorter to restart is another trace the
// program follows: the count of the restart wait's passes changes nothing
// but the wait.
TEST_F(TraceRun, LongerOrShorterWaitInTheTraceIsFollowed) {
    record("run.trace");
    const std::string text = file_text(file("run.trace"));
    std::size_t count = 0;
    std::string line_found;
    for (const auto& line : lines_of(text)) {
        if (line.rfind("repeat ", 0) != 0) continue;
        const auto m = match_groups(line, "repeat ([0-9]+) 3");
        if (!m.empty() && std::stoul(m[1]) > count) {
            count = std::stoul(m[1]);
            line_found = line;
        }
    }
    ASSERT_GT(count, 1000u);
    for (const std::size_t passes : {std::size_t{1}, count * 3}) {
        SCOPED_TRACE(passes);
        std::string changed = text;
        changed.replace(changed.find(line_found + "\n"), line_found.size(), "repeat " + std::to_string(passes) + " 3");
        write_text(file("changed.trace"), changed);
        const auto replayed = sim({"NEW.BIN"}, {{"ROMBURN_SIM_REPLAY", file("changed.trace")}});
        EXPECT_EQ(replayed.out, kUpdated);
        EXPECT_EQ(replayed.err, with_name("romburn-sim", final_status_note(0x40)));
        EXPECT_EQ(replayed.status, 64);
    }
}

// Two unequal bytes of block 6 swapped: the byte sum and the flash-write
// packet stay the same, so the replay runs up to the first image word that
// differs and names its line.
TEST_F(TraceRun, ImageChangedInBlockSixStopsAtItsFirstDifferingWord) {
    record("run.trace");
    constexpr std::size_t kBlockSix = std::size_t{5} * 4096;
    const std::size_t first = kBlockSix + 17;
    std::size_t second = kBlockSix + 1000;
    while (image_[second] == image_[first]) ++second;
    auto changed = image_;
    std::swap(changed[first], changed[second]);
    dir_.write("NEW.BIN", changed);

    // The first word that differs is image word first / 2; before the image
    // went out, two packets of six words each.
    const std::size_t word = first / 2;
    const auto lines = lines_of(file_text(file("run.trace")));
    std::size_t seen = 0;
    std::size_t line_number = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].rfind("out16 0x170 ", 0) == 0 && ++seen == 12 + word + 1) {
            line_number = k + 1;
            break;
        }
    }
    ASSERT_NE(line_number, 0u);
    auto word_text = [&](const std::vector<std::uint8_t>& bytes) {
        char text[40];
        std::snprintf(text, sizeof text, "out16 0x170 0x%04x Data", bytes[2 * word] | (bytes[2 * word + 1] << 8));
        return std::string(text);
    };
    ASSERT_EQ(lines[line_number - 1], word_text(image_));

    const auto replayed = sim({"NEW.BIN"}, {{"ROMBURN_SIM_REPLAY", file("run.trace")}});
    EXPECT_EQ(replayed.status, 3);
    EXPECT_EQ(replayed.out, kUntilExecuting);
    EXPECT_EQ(replayed.err, "romburn-sim: replay: trace line " + std::to_string(line_number) + ": expected " +
                                word_text(image_) + ", came " + word_text(changed) + "\n");
}

// ---- refused before anything runs: one line, status 2

struct RefusedCase {
    const char* name;
    const char* trace;  // the trace file's text; null: no such file
    Env env;
    std::string err;  // "TRACE" stands for the trace's path
};
using test::PrintTo;

class ReplayRefused : public TraceRun, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ReplayRefused, WithOneLineAndStatusTwo) {
    const RefusedCase& c = GetParam();
    const std::string path = file("given.trace");
    if (c.trace != nullptr) write_text(path, c.trace);
    Env env{{"ROMBURN_SIM_REPLAY", path}};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const auto outcome = sim({"NEW.BIN"}, env);
    std::string err = c.err;
    if (const auto at = err.find("TRACE"); at != std::string::npos) err.replace(at, 5, path);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, err);
    EXPECT_EQ(outcome.status, 2);
}

const char* const kOneSelect = "out8 0x176 0xa0 Drive Select\n";
std::string combined(const char* name) {
    return std::string("romburn-sim: ") + name +
           " cannot be combined with ROMBURN_SIM_REPLAY: the trace is the whole simulated machine\n";
}

INSTANTIATE_TEST_SUITE_P(
    Setups, ReplayRefused,
    ::testing::Values(
        RefusedCase{
            "NoSuchTrace", nullptr, {}, "romburn-sim: cannot read the trace TRACE: No such file or directory\n"},
        RefusedCase{"UnknownLine",
                    "out8 0x176 0xa0 Drive Select\nkbhit 2\n",
                    {},
                    "romburn-sim: TRACE: trace line 2: \"kbhit 2\": expected kbhit 0 or kbhit 1\n"},
        RefusedCase{"RepeatOfNothing",
                    "# header\nrepeat 5 1\n",
                    {},
                    "romburn-sim: TRACE: trace line 2: \"repeat 5 1\": only 0 event lines since the start or the last "
                    "repeat\n"},
        RefusedCase{"WithARom", kOneSelect, {{"ROMBURN_SIM_ROM", "ROM.BIN"}}, combined("ROMBURN_SIM_ROM")},
        RefusedCase{"WithAFault", kOneSelect, {{"ROMBURN_SIM_FAULT", "write-fails"}}, combined("ROMBURN_SIM_FAULT")},
        RefusedCase{"WithAPosition", kOneSelect, {{"ROMBURN_SIM_AT", "SM"}}, combined("ROMBURN_SIM_AT")},
        RefusedCase{"WithALayout", kOneSelect, {{"ROMBURN_SIM_LAYOUT", "STD"}}, combined("ROMBURN_SIM_LAYOUT")},
        RefusedCase{"WithAnUnknownSetting", kOneSelect, {{"ROMBURN_SIM_SPEED", "fast"}}, combined("ROMBURN_SIM_SPEED")},
        RefusedCase{"TraceThatCannotBeWritten",
                    kOneSelect,
                    {{"ROMBURN_TRACE", "/nonexistent/out.trace"}},
                    "romburn-sim: cannot write the trace /nonexistent/out.trace: No such file or directory\n"}),
    CaseName());

TEST_F(TraceRun, DirectoryIsNoTrace) {
    const auto outcome = sim({"NEW.BIN"}, {{"ROMBURN_SIM_REPLAY", dir_.path().string()}});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "romburn-sim: cannot read the trace " + dir_.path().string() + ": Is a directory\n");
    EXPECT_EQ(outcome.status, 2);
}

// An empty setting is no setting, as everywhere in romburn-sim.
TEST_F(TraceRun, EmptySettingBesideAReplayIsNoSetting) {
    record("run.trace");
    const auto replayed =
        sim({"NEW.BIN"}, {{"ROMBURN_SIM_REPLAY", file("run.trace")}, {"ROMBURN_SIM_FAULT", ""}, {"ROMBURN_TRACE", ""}});
    EXPECT_EQ(replayed.out, kUpdated);
    EXPECT_EQ(replayed.status, 64);
}

TEST_F(TraceRun, SimulatedRunRefusesATraceThatCannotBeWritten) {
    const auto outcome = sim({"NEW.BIN"}, {{"ROMBURN_TRACE", file("no/such/folder.trace")}});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "romburn-sim: cannot write the trace " + file("no/such/folder.trace") + ": No such file or directory\n");
    EXPECT_EQ(outcome.status, 2);
}

// ---- differences found while running: one line, status 3

struct DifferenceCase {
    const char* name;
    std::vector<std::string> words;
    // Changes the recorded trace's lines.
    std::function<void(std::vector<std::string>&)> change;
    std::string out;
    // The line on standard error. In it "LAST" stands for the number of the
    // changed trace's last line, "NEXT_TO_LAST" for the one before it and
    // "SELECT" for its first line that selects a device of the secondary
    // channel.
    std::string err;
};

class ReplayDiffers : public TraceRun, public ::testing::WithParamInterface<DifferenceCase> {};

TEST_P(ReplayDiffers, WithOneLineAndStatusThree) {
    const DifferenceCase& c = GetParam();
    record("run.trace");
    auto lines = lines_of(file_text(file("run.trace")));
    c.change(lines);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    write_text(file("changed.trace"), text);
    const auto outcome = sim(c.words, {{"ROMBURN_SIM_REPLAY", file("changed.trace")}});
    std::string err = c.err;
    if (const auto at = err.find("NEXT_TO_LAST"); at != std::string::npos)
        err.replace(at, 12, std::to_string(lines.size() - 1));
    if (const auto at = err.find("LAST"); at != std::string::npos) err.replace(at, 4, std::to_string(lines.size()));
    if (const auto at = err.find("SELECT"); at != std::string::npos) {
        const auto select = std::find_if(lines.begin(), lines.end(),
                                         [](const std::string& l) { return l.rfind("out8 0x176 ", 0) == 0; });
        err.replace(at, 6, std::to_string(select - lines.begin() + 1));
    }
    EXPECT_EQ(outcome.out, c.out);
    // A run that reached its completion row says so before the replay's line.
    const std::string row_note = with_name("romburn-sim", final_status_note(0x40));
    EXPECT_EQ(outcome.err, (c.out == kUpdated ? row_note : std::string()) + err);
    EXPECT_EQ(outcome.status, 3);
}

// Cuts the trace right after its first line that starts with `prefix`.
std::function<void(std::vector<std::string>&)> cut_after(std::string prefix) {
    return [prefix](std::vector<std::string>& lines) {
        const auto at =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        lines.erase(at + 1, lines.end());
    };
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReplayDiffers,
    ::testing::Values(
        // The slave is selected where the trace selected the master.
        DifferenceCase{"OtherDevice",
                       {"NEW.BIN", "/SS"},
                       [](std::vector<std::string>&) {},
                       kBanner,
                       "romburn-sim: replay: trace line SELECT: expected out8 0x176 0xa0 Drive Select, "
                       "came out8 0x176 0xb0 Drive Select\n"},
        // The trace ends where the drive was asked for the flash write.
        DifferenceCase{"TraceEndsEarly",
                       {"NEW.BIN"},
                       cut_after("out16 0x170 0x00c7"),
                       kUntilExecuting,
                       "romburn-sim: replay: the trace ends at line LAST, but came out16 0x170 0x5851 Data\n"},
        DifferenceCase{
            "EventsLeftOver",
            {"NEW.BIN"},
            [](std::vector<std::string>& lines) { lines.push_back("kbhit 0"); },
            kUpdated,
            "romburn-sim: replay: the program ended with status 64, but trace line LAST was not used: kbhit 0\n"},
        // Left over with its repeat: the first unused line is the event's own.
        DifferenceCase{"PassesLeftOver",
                       {"NEW.BIN"},
                       [](std::vector<std::string>& lines) {
                           lines.push_back("time 7");
                           lines.push_back("repeat 2 1");
                       },
                       kUpdated,
                       "romburn-sim: replay: the program ended with status 64, but trace line NEXT_TO_LAST was not "
                       "used: time 7\n"}),
    CaseName());

// ---- romburn, the real-hardware program

#ifdef ROMBURN_NOPORTS_PATH
TEST_F(TraceRun, RomburnRecordsItsRunToo) {
    const auto outcome =
        run_romburn(RomburnBuild::NoPorts, {{"/?"}, dir_.path(), {{"ROMBURN_TRACE", file("hw.trace")}}, ""});
    EXPECT_EQ(outcome.out, usage_screen());
    EXPECT_EQ(outcome.status, 0);
    const auto lines = lines_of(file_text(file("hw.trace")));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "# ROMBURN port trace");
    EXPECT_EQ(lines[1], "# program: romburn");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# arguments: \"/?\""), lines.end());
    // The usage screen, a comment line per line of it, and no port access.
    std::size_t console_lines = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(line.rfind('#', 0), 0u) << line;
        if (line.rfind("# console \"", 0) == 0) ++console_lines;
    }
    EXPECT_EQ(console_lines, static_cast<std::size_t>(std::count(outcome.out.begin(), outcome.out.end(), '\n')));
}

TEST_F(TraceRun, RomburnRefusesATraceThatCannotBeWrittenBeforeAnythingRuns) {
    const auto outcome = run_romburn(RomburnBuild::NoPorts,
                                     {{"NEW.BIN"}, dir_.path(), {{"ROMBURN_TRACE", "/nonexistent/hw.trace"}}, ""});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "romburn: cannot write the trace /nonexistent/hw.trace: No such file or directory\n");
    EXPECT_EQ(outcome.status, 0);
}
#endif

// ---- a signal in the middle of a wait

// Whether `signal` is in the mask `field` ("SigBlk", "ShdPnd") of the
// process's /proc status.
bool signal_in_mask(pid_t pid, const std::string& field, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(field.size() + 1), nullptr, 16);
        return ((mask >> (signal - 1)) & 1u) != 0;
    }
    ADD_FAILURE() << "no " << field << " in /proc/" << pid << "/status";
    return false;
}

// romburn-sim with a drive that stays busy after the flash-write packet: the
// parent reads its standard output until "Executing!" and its standard error
// until the note of a wait that lasts, which the busy wait after the packet
// writes, and sends SIGTERM. After the packet the signal waits for the
// image, which this drive never asks for: the child holds it blocked and
// pending. The key that the parent presses then ends the run, and the
// signal the program.
TEST_F(TraceRun, SigtermInAWaitLeavesTheTraceCompleteUpToThatPoint) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const std::string trace_path = file("killed.trace");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        ::close(in[1]);
        ::close(err[0]);
        ::dup2(out[1], 1);
        ::dup2(in[0], 0);
        ::dup2(err[1], 2);
        ::setenv("ROMBURN_SIM_FAULT", "busy-after-packet", 1);
        ::setenv("ROMBURN_TRACE", trace_path.c_str(), 1);
        ::execl(ROMBURN_SIM_PATH, ROMBURN_SIM_PATH, "NEW.BIN", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    ::close(err[1]);
    std::string printed;
    std::string noted;
    const bool in_the_wait =
        read_until(out[0], printed, "Executing!\n") &&
        read_until(err[0], noted, "still waiting for the drive to take the flash-write command and ask for the image");
    EXPECT_TRUE(in_the_wait) << printed << noted;
    if (in_the_wait) {
        ASSERT_EQ(::kill(child, SIGTERM), 0);
        EXPECT_TRUE(signal_in_mask(child, "SigBlk", SIGTERM)) << "the signal is held";
        EXPECT_TRUE(signal_in_mask(child, "ShdPnd", SIGTERM)) << "the signal waits";
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child still runs";
    ASSERT_EQ(::write(in[1], "k", 1), 1);
    ASSERT_TRUE(wait_or_kill(child, status));
    ::close(out[0]);
    ::close(in[1]);
    ::close(err[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(printed, kUntilExecuting);

    const std::string text = file_text(trace_path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    auto parsed = trace::parse_trace(text);
    ASSERT_TRUE(std::holds_alternative<trace::Trace>(parsed)) << std::get<std::string>(parsed);
    // After the flash-write packet: the busy wait's passes, folded.
    const auto lines = lines_of(text);
    const auto packet = std::find(lines.begin(), lines.end(), "# flash write");
    ASSERT_NE(packet, lines.end());
    const std::vector<std::string> after(packet + 1, lines.end());
    ASSERT_GE(after.size(), 11u);
    EXPECT_EQ(after[5], "out16 0x170 0x3030 Data");
    EXPECT_EQ(std::vector<std::string>(after.begin() + 6, after.begin() + 10),
              (std::vector<std::string>{"in8 0x177 0x80 Status BSY", "out8 0x176 0xa0 Drive Select",
                                        "in8 0x177 0x80 Status BSY", "kbhit 0"}));
    EXPECT_TRUE(full_match(after[10], "repeat [0-9]+ 3")) << after[10];
    // What follows the repeat is the pass in which the key came.
    const std::vector<std::string> pass{"out8 0x176 0xa0 Drive Select", "in8 0x177 0x80 Status BSY", "kbhit 1"};
    ASSERT_EQ(after.size(), 11u + 3u);
    for (std::size_t k = 11; k < after.size(); ++k) EXPECT_EQ(after[k], pass[k - 11]);

    // Replayed, it runs to the same point and ends there as the key ended it.
    const auto replayed = sim({"NEW.BIN"}, {{"ROMBURN_SIM_REPLAY", trace_path}});
    EXPECT_EQ(replayed.out, kUntilExecuting);
    EXPECT_EQ(replayed.status, 0) << replayed.err;
}

}  // namespace
}  // namespace romburn::test
