// romburn-sim's replay fed a hostile trace file: the offending line shown
// with its control bytes escaped and whole past a NUL, a trace with CRLF
// line breaks replayed as the LF one, a standard output that fails noted
// at the end as without a replay, and sparse traces of gigabytes that
// end in one line and a status, never in an abort, under a memory limit of
// about a gigabyte (ulimit -v 1000000) and with a resident size of a few
// megabytes. AddressSanitizer reserves terabytes of address space, so its
// builds check the resident size only.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sim_run.h"

#if defined(__SANITIZE_ADDRESS__)
#define ROMBURN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROMBURN_TEST_ASAN 1
#endif
#endif

namespace romburn::test {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ReplayInput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00")));
    }
    ProgramOutcome sim(Env env) const {
        return run_program({{ROMBURN_SIM_PATH, "NEW.BIN"}, dir_.path(), std::move(env), ""});
    }
    std::string file(const std::string& name) const { return dir_.file(name); }

    ImageDir dir_;
};

struct HostileLine {
    const char* name;
    std::string trace;
    std::string shown;  // the message after "TRACE: "
};
using test::PrintTo;

class HostileReplayLine : public ReplayInput, public ::testing::WithParamInterface<HostileLine> {};

TEST_P(HostileReplayLine, IsShownEscapedAndWhole) {
    const std::string path = file("hostile.trace");
    write_bytes(path, GetParam().trace);
    const auto outcome = sim({{"ROMBURN_SIM_REPLAY", path}});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "romburn-sim: " + path + ": " + GetParam().shown + "\n");
    EXPECT_EQ(outcome.status, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, HostileReplayLine,
    ::testing::Values(
        HostileLine{"TerminalTitle", "kbhit \x1b]0;owned\x07 1\n",
                    "trace line 1: \"kbhit \\x1b]0;owned\\x07 1\": expected kbhit 0 or kbhit 1"},
        HostileLine{"ClearScreen", "# fine\n\x1b[2J\x1b[H\n", "trace line 2: \"\\x1b[2J\\x1b[H\" is not a trace line"},
        HostileLine{
            "NulInTheValue", std::string("out8 0x176 0xa0\0 Drive Select\n", 30),
            "trace line 1: \"out8 0x176 0xa0\\x00 Drive Select\": the value is not 0x and hex digits that fit out8"},
        HostileLine{"CarriageReturnInside", "time 12\r34\r\n",
                    "trace line 1: \"time 12\\r34\": expected time and a 32-bit decimal count of seconds"},
        HostileLine{"HighBytesAndQuotes", "in8 \"0x177\" \xff\xfe\n",
                    "trace line 1: \"in8 \\\"0x177\\\" \\xff\\xfe\": the port is not 0x and at most four hex digits"}),
    CaseName());

// A trace whose line breaks were turned into CRLF (an editor, a checkout on
// another system) replays as the trace it was.
TEST_F(ReplayInput, CrlfTraceReplaysAsTheLfOne) {
    const auto recorded = sim({{"ROMBURN_TRACE", file("run.trace")}});
    ASSERT_EQ(recorded.status, 64) << recorded.err;
    std::string crlf;
    for (const char c : file_text(file("run.trace"))) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    write_bytes(file("crlf.trace"), crlf);
    const auto replayed = sim({{"ROMBURN_SIM_REPLAY", file("crlf.trace")}});
    EXPECT_EQ(replayed.out, recorded.out);
    EXPECT_EQ(replayed.err, with_name("romburn-sim", final_status_note(0x40)));
    EXPECT_EQ(replayed.status, 64);
}

// A standard output that cannot be written ends a replayed run with the
// note a run without a replay ends with.
TEST_F(ReplayInput, FailedStandardOutputIsNotedAsWithoutAReplay) {
    const auto recorded = sim({{"ROMBURN_TRACE", file("run.trace")}});
    ASSERT_EQ(recorded.status, 64) << recorded.err;
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const auto run_to = [&](Env env) {
        ProgramRun run{{ROMBURN_SIM_PATH, "NEW.BIN"}, dir_.path(), std::move(env), ""};
        run.out_fd = full;
        return run_program(run);
    };
    // A trace that holds the program's first access only: the replay differs.
    write_bytes(file("cut.trace"), "# cut short\nout8 0x176 0xa0 Drive Select\n");
    const auto live = run_to({});
    const auto replayed = run_to({{"ROMBURN_SIM_REPLAY", file("run.trace")}});
    const auto cut = run_to({{"ROMBURN_SIM_REPLAY", file("cut.trace")}});
    ::close(full);
    const std::string incomplete = "romburn-sim: standard output is incomplete: No space left on device\n";
    EXPECT_EQ(live.err, with_name("romburn-sim", final_status_note(0x40)) + incomplete);
    EXPECT_EQ(live.status, 64);
    EXPECT_EQ(replayed.err, live.err);
    EXPECT_EQ(replayed.status, 64);
    EXPECT_EQ(cut.err,
              "romburn-sim: replay: the trace ends at line 2, but came out8 0x175 0x00 Byte Count High\n" + incomplete);
    EXPECT_EQ(cut.status, 3);
}

// ---- under a memory limit

#ifdef ROMBURN_TEST_ASAN
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
// Far below the trace's size, far above what a fixed read buffer needs
// (an AddressSanitizer build's own share included).
constexpr long kMaxResidentKb = 256L * 1024;

// romburn-sim replaying `trace` with its address space limited as
// `ulimit -v 1000000` limits it.
ProgramOutcome replay_with_memory_limit(const std::string& trace) {
    ProgramRun run{{ROMBURN_SIM_PATH, "NEW.BIN"}, ".", {{"ROMBURN_SIM_REPLAY", trace}}, ""};
    run.fresh_signals = true;
    run.in_child = [] {
        constexpr rlim_t kLimitBytes = 1'000'000ull * 1024;
        const rlimit limit{kLimitBytes, kLimitBytes};
        if (kLimitAddressSpace && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(120);
    };
    return run_program(run);
}

// A file of `size` bytes that holds `head` at its start and `tail` at its
// end and nothing but a hole between: gigabytes that take no disk.
void write_sparse(const std::string& path, const std::string& head, off_t size, const std::string& tail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(tail.size())), 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
}

TEST_F(ReplayInput, HugeSparseTracesEndInOneLineUnderAMemoryLimit) {
    const std::string nuls = file("nuls.trace");
    // Two gigabytes of NULs after the first line: one line too long to be a trace line.
    write_sparse(nuls, "kbhit 0\n", off_t{2} << 30, "\n");
    const auto refused = replay_with_memory_limit(nuls);
    EXPECT_TRUE(refused.exited) << "signal " << refused.status;
    EXPECT_EQ(refused.status, 2);
    EXPECT_GT(refused.max_resident_kb, 0) << "the peak resident size is measured";
    EXPECT_LT(refused.max_resident_kb, kMaxResidentKb);
    EXPECT_EQ(
        refused.err, "romburn-sim: " + nuls + ": trace line 2: \"" + [] {
            std::string shown;
            for (int k = 0; k < 80; ++k) shown += "\\x00";
            return shown;
        }() + "\"... is longer than 4096 bytes\n");

    // A comment of 768 MB, then the program's first access and nothing else:
    // read through to its end twice, it replays to where the trace ends.
    const std::string comment = file("comment.trace");
    write_sparse(comment, "# ", off_t{768} << 20, "\nout8 0x176 0xa0 Drive Select\n");
    const auto replayed = replay_with_memory_limit(comment);
    EXPECT_TRUE(replayed.exited) << "signal " << replayed.status;
    EXPECT_EQ(replayed.status, 3);
    EXPECT_LT(replayed.max_resident_kb, kMaxResidentKb);
    EXPECT_EQ(replayed.err,
              "romburn-sim: replay: the trace ends at line 2, but came out8 0x175 0x00 Byte Count High\n");
}

// ---- traces refused before the run

// A FIFO that no process writes, a socket, and a trace of more events than
// an update takes: each is refused at once with status 2, before the
// program makes its first port access.
struct RefusedTrace {
    const char* name;
    void (*make)(const std::string& path);
    std::string message;  // after "romburn-sim: "
};

class RefusedBeforeTheRun : public ReplayInput, public ::testing::WithParamInterface<RefusedTrace> {};

TEST_P(RefusedBeforeTheRun, InOneLineWithStatus2) {
    const std::string path = file("given.trace");
    GetParam().make(path);
    const auto outcome = sim({{"ROMBURN_SIM_REPLAY", path}});
    EXPECT_FALSE(outcome.hung) << "the trace held the program";
    EXPECT_EQ(outcome.out, "");
    std::string message = GetParam().message;
    message.replace(message.find("PATH"), 4, path);
    EXPECT_EQ(outcome.err, "romburn-sim: " + message + "\n");
    EXPECT_EQ(outcome.status, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Traces, RefusedBeforeTheRun,
    ::testing::Values(
        RefusedTrace{"FifoThatNoProcessWrites", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                     "cannot read the trace PATH: it is a FIFO that no process writes"},
        RefusedTrace{"Socket",
                     [](const std::string& p) {
                         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                         ASSERT_GE(s, 0);
                         sockaddr_un where{};
                         where.sun_family = AF_UNIX;
                         ASSERT_LT(p.size(), sizeof where.sun_path);
                         p.copy(where.sun_path, p.size());
                         ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
                         ::close(s);
                     },
                     "cannot read the trace PATH: it is a socket"},
        RefusedTrace{"MoreEventsThanAnUpdateTakes",
                     [](const std::string& p) {
                         write_bytes(p,
                                     "out8 0x176 0xa0 Drive Select\nin8 0x177 0x80 Status BSY\nkbhit 0\n"
                                     "repeat 18446744073709551615 3\n");
                     },
                     "PATH: trace line 4: \"repeat 18446744073709551615 3\": the trace would replay more than "
                     "600000000 events (repeats unfolded), more than an update takes"}),
    CaseName());

}  // namespace
}  // namespace romburn::test
