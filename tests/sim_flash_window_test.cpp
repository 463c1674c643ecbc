// romburn-sim from the flash-write packet on: an output that fails (the
// trace's reader gone, standard output's reader gone, the file size limit
// reached) stops that output only, and the run ends with the drive's status
// and a note that names the incomplete output; a terminating signal sent
// while the image goes out waits until its last block has gone out; a
// signal that ends a run whose trace had failed still names the trace.
//
// The trace goes into a FIFO that the test reads: while the test does not
// read it, the program waits in the middle of the image with a full pipe,
// which is how the test puts a failure or a signal at a known place.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/layout.h"
#include "image_builder.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTraceFifo = "trace.fifo";
constexpr int kDeadlineMs = 20'000;  // only a broken build gets near it

// The read side of a pipe or FIFO, non-blocking, kept by the test alone.
struct Reader {
    int fd = -1;
    std::string text;
    bool ended = false;

    ~Reader() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Takes what has arrived, waiting at most `ms` for something.
    void take(int ms) {
        pollfd ready{fd, POLLIN, 0};
        if (ended || ::poll(&ready, 1, ms) <= 0) return;
        char buffer[8192];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A FIFO reads as ended before its writer has opened it.
        if (got == 0 && !text.empty()) ended = true;
        if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    }
    bool has(const std::string& marker) const { return text.find(marker) != std::string::npos; }
};

// Reads every reader in turn until each holds its marker; false at an end
// or at the deadline.
bool read_until(const std::vector<std::pair<Reader*, std::string>>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    for (;;) {
        bool all = true;
        for (auto& [reader, marker] : wanted) {
            if (reader->has(marker)) continue;
            all = false;
            if (reader->ended) return false;
            reader->take(5);
        }
        if (all) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
}

void read_to_end(Reader& reader) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (!reader.ended && std::chrono::steady_clock::now() < deadline) reader.take(5);
}

// The image words of one data-out block in a trace: the Data writes after
// its comment, up to the next line that is not one.
std::size_t words_of_block(const std::string& trace, int block) {
    const std::string comment = "# data out block " + std::to_string(block) + "\n";
    const std::size_t at = trace.find(comment);
    if (at == std::string::npos) return 0;
    std::istringstream lines(trace.substr(at + comment.size()));
    std::size_t words = 0;
    for (std::string line; std::getline(lines, line) && line.starts_with("out16 0x170 ");) ++words;
    return words;
}

class FlashWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("ROM.BIN", old_rom_);
        dir_.write("NEW.BIN", image_);
    }

    // romburn-sim NEW.BIN with the ROM file, the trace into the FIFO (whose
    // read side `trace` gets before the program starts) and `fault`.
    ProgramOutcome run(Reader& trace, int out_fd, std::function<void(pid_t)> while_running,
                       const char* fault = "none") {
        const std::string fifo = dir_.file(kTraceFifo);
        if (::mkfifo(fifo.c_str(), 0600) != 0) return {};
        trace.fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return spawn({ROMBURN_SIM_PATH, "NEW.BIN"}, out_fd, std::move(while_running),
                     {{"ROMBURN_TRACE", kTraceFifo}, {"ROMBURN_SIM_FAULT", fault}});
    }

    ProgramOutcome spawn(std::vector<std::string> args, int out_fd, std::function<void(pid_t)> while_running,
                         std::vector<std::pair<std::string, std::string>> env, rlim_t file_size_limit = 0) {
        env.emplace_back("ROMBURN_SIM_ROM", "ROM.BIN");
        ProgramRun child;
        child.deadline_seconds = kHangSeconds;
        child.args = std::move(args);
        child.folder = dir_.path();
        child.env = std::move(env);
        child.out_fd = out_fd;
        child.err_fd = err_;
        child.fresh_signals = true;
        child.file_size_limit = file_size_limit;
        child.while_running = std::move(while_running);
        return run_program(child);
    }

    ~FlashWindow() override { ::close(err_); }

    std::vector<std::uint8_t> rom() const { return tools::read_file(dir_.file("ROM.BIN")); }
    std::string err() const { return file_text(err_); }

    ImageDir dir_;
    const std::vector<std::uint8_t> old_rom_ =
        tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "1.00"), 5);
    const std::vector<std::uint8_t> image_ =
        tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00"), 6);
    const std::string transcript_ = console_to_executing("1.00") + completion_report("2.00");
    const int err_ = temporary_file();
};

TEST_F(FlashWindow, TraceReaderGoneMidImageStopsTheTraceOnly) {
    Reader trace;
    const int out = temporary_file();
    const auto outcome = run(trace, out, [&](pid_t) {
        EXPECT_TRUE(read_until({{&trace, "# data out block 3\n"}}));
        trace.close();
    });

    ASSERT_TRUE(outcome.exited) << "ended by signal " << -outcome.status << "\n" << err();
    EXPECT_EQ(outcome.status, 0x40);
    EXPECT_EQ(rom(), image_);
    EXPECT_EQ(file_text(out), transcript_);
    EXPECT_NE(err().find("romburn-sim: the trace trace.fifo is incomplete: Broken pipe\n"), std::string::npos) << err();
    ::close(out);
}

TEST_F(FlashWindow, StandardOutputReaderGoneDuringTheImageStopsStandardOutputOnly) {
    Reader trace;
    Reader out;
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
    out.fd = pipe_fds[0];
    const auto outcome = run(trace, pipe_fds[1], [&](pid_t) {
        ::close(pipe_fds[1]);
        // The program sits in the image, the trace's pipe full, while its
        // standard output's reader goes away; then the trace drains.
        EXPECT_TRUE(read_until({{&out, "Executing!\n"}, {&trace, "# data out block 1\n"}}));
        out.close();
        read_to_end(trace);
    });

    ASSERT_TRUE(outcome.exited) << "ended by signal " << -outcome.status << "\n" << err();
    EXPECT_EQ(outcome.status, 0x40);
    EXPECT_EQ(rom(), image_);
    EXPECT_EQ(out.text, console_to_executing("1.00"));
    EXPECT_NE(err().find("romburn-sim: standard output is incomplete: Broken pipe\n"), std::string::npos) << err();
    EXPECT_EQ(err().find("trace"), std::string::npos) << err();
    EXPECT_EQ(words_of_block(trace.text, 16), 2048u);
}

TEST_F(FlashWindow, FileSizeLimitReachedMidImageStopsTheTraceOnly) {
    // Where the fourth block begins in a whole trace of the same run.
    const auto whole = spawn({ROMBURN_SIM_PATH, "NEW.BIN"}, -1, nullptr, {{"ROMBURN_TRACE", "whole.trace"}});
    ASSERT_TRUE(whole.exited);
    ASSERT_EQ(whole.status, 0x40);
    const std::string whole_trace = file_text(dir_.path() / "whole.trace");
    const std::size_t block_4 = whole_trace.find("# data out block 4\n");
    ASSERT_NE(block_4, std::string::npos);
    // The ROM file (64 KB, through a temporary file) must still fit.
    ASSERT_GT(block_4, image_.size());
    dir_.write("ROM.BIN", old_rom_);

    const int out = temporary_file();
    const auto outcome = spawn({ROMBURN_SIM_PATH, "NEW.BIN"}, out, nullptr, {{"ROMBURN_TRACE", "cut.trace"}}, block_4);

    ASSERT_TRUE(outcome.exited) << "ended by signal " << -outcome.status << "\n" << err();
    EXPECT_EQ(outcome.status, 0x40);
    EXPECT_EQ(rom(), image_);
    EXPECT_EQ(file_text(out), transcript_);
    EXPECT_NE(err().find("romburn-sim: the trace cut.trace is incomplete: File too large\n"), std::string::npos)
        << err();
    EXPECT_EQ(fs::file_size(dir_.path() / "cut.trace"), block_4);
    ::close(out);
}

struct HeldCase {
    const char* name;
    int signal_number;
};

using test::PrintTo;

class SignalDuringImage : public FlashWindow, public ::testing::WithParamInterface<HeldCase> {};

// The signal comes with the third block and the trace's pipe full: it acts
// once the last block has gone out, and ends the process as it would have.
TEST_P(SignalDuringImage, WaitsUntilTheLastBlockHasGoneOut) {
    Reader trace;
    const int out = temporary_file();
    const auto outcome = run(trace, out, [&](pid_t child) {
        EXPECT_TRUE(read_until({{&trace, "# data out block 3\n"}}));
        EXPECT_EQ(::kill(child, GetParam().signal_number), 0);
        read_to_end(trace);
    });

    ASSERT_FALSE(outcome.exited) << "status " << outcome.status << "\n" << err();
    EXPECT_EQ(-outcome.status, GetParam().signal_number);
    EXPECT_EQ(rom(), image_) << "the drive had the whole image";
    for (int block = 1; block <= 16; ++block) EXPECT_EQ(words_of_block(trace.text, block), 2048u) << block;
    // Acted on before the final Status was read: nothing of the result.
    EXPECT_EQ(file_text(out), console_to_executing("1.00"));
    ::close(out);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringImage,
                         ::testing::Values(HeldCase{"Term", SIGTERM}, HeldCase{"Int", SIGINT}, HeldCase{"Hup", SIGHUP},
                                           HeldCase{"Quit", SIGQUIT}, HeldCase{"Alrm", SIGALRM},
                                           HeldCase{"Usr1", SIGUSR1}),
                         CaseName());

// The trace's reader goes away mid-image; the drive never comes back after
// the write, so only a signal ends the run, and its handler names the trace.
TEST_F(FlashWindow, SignalEndingARunWhoseTraceFailedNamesTheTrace) {
    Reader trace;
    const auto outcome = run(
        trace, -1,
        [&](pid_t child) {
            EXPECT_TRUE(read_until({{&trace, "# data out block 2\n"}}));
            trace.close();
            EXPECT_EQ(::kill(child, SIGTERM), 0);
        },
        "no-restart-signature");

    ASSERT_FALSE(outcome.exited) << "status " << outcome.status << "\n" << err();
    EXPECT_EQ(-outcome.status, SIGTERM);
    EXPECT_EQ(rom(), image_);
    EXPECT_NE(err().find("romburn-sim: the trace trace.fifo is incomplete: Broken pipe\n"), std::string::npos) << err();
}

}  // namespace
}  // namespace romburn::test
