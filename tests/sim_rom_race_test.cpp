// Two romburn-sim runs on one flash ROM file, started together again and
// again, each with an image of its own; in half of the pairs one run is
// killed (SIGKILL) at some point of its run. Whatever the order:
//   - the file always holds one whole ROM: the old one, or the image of one
//     of the two runs (watched while the runs go on, and checked after them);
//   - a run that ends 64 left its image there, unless the other run came
//     after it (its transcript shows this run's image as the drive's old
//     firmware) and left its own;
//   - the image of a run that neither ended 64 nor was killed is never there;
//   - a run refused because the other one holds the file says so, and
//     nothing else;
//   - no temporary file stays once a pair without a kill has run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image/layout.h"
#include "image_builder.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sim_run.h"

extern char** environ;

namespace romburn::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Pairs of each kind, with and without a kill. A sanitizer's build runs the
// simulated update about fifteen times slower, so it races fewer pairs; the
// invariant is the same.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr int kPairs = 20;
#else
constexpr int kPairs = 75;
#endif

Bytes rom_with(const char* version, std::uint32_t seed) {
    return tools::build_image(65536, image::Layout::Standard, fields_for(65536, version), seed);
}

std::string read_whole(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[8192];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

// Puts `bytes` in place by a rename, so that the watcher never sees the
// test's own writes half done.
void put_in_place(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    tools::write_file((dir / "reset.tmp").string(), bytes);
    fs::rename(dir / "reset.tmp", dir / name);
}

// Reads the ROM file over and over until stopped, and keeps every content
// that is not one of the allowed ROMs (an empty or cut file, a mixture).
class Watcher {
public:
    Watcher(std::string path, std::vector<std::string> allowed)
        : path_(std::move(path)), allowed_(std::move(allowed)), thread_([this] { watch(); }) {}
    ~Watcher() { stop(); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::size_t reads() const { return reads_; }
    const std::vector<std::size_t>& wrong_sizes() const { return wrong_sizes_; }

private:
    void watch() {
        while (!stop_) {
            const std::string seen = read_whole(path_);
            ++reads_;
            if (std::find(allowed_.begin(), allowed_.end(), seen) == allowed_.end())
                wrong_sizes_.push_back(seen.size());
        }
    }
    std::string path_;
    std::vector<std::string> allowed_;
    std::atomic<bool> stop_{false};
    std::size_t reads_ = 0;
    std::vector<std::size_t> wrong_sizes_;
    std::thread thread_;
};

struct Runner {
    const char* image = nullptr;    // the image file it sends
    const char* version = nullptr;  // the version in that image
    std::string out;                // its transcript
    std::string err;
    bool killed = false;  // ended by the test's SIGKILL
    int status = -1;      // its exit status when it exited
};

// Starts romburn-sim IMAGE with the ROM file, held at `go` until the test
// lets every child go at once. Only async-signal-safe calls in the child:
// the test has a second thread.
pid_t start(const fs::path& dir, const char* image, char* const* envp, const int (&go)[2], int out, int err) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::close(go[1]);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(go[0], &byte, 1);  // returns once the test closes the pipe
    char* const argv[] = {const_cast<char*>(ROMBURN_SIM_PATH), const_cast<char*>(image), nullptr};
    ::execve(ROMBURN_SIM_PATH, argv, envp);
    ::_exit(127);
}

TEST(RomFileRace, TwoRunsOnOneFileLeaveOneWholeRomAndTrueClaims) {
    ImageDir dir;
    const Bytes old_bytes = rom_with("1.00", 5);
    std::array<Bytes, 2> images = {rom_with("2.00", 6), rom_with("3.00", 7)};
    dir.write("A.BIN", images[0]);
    dir.write("B.BIN", images[1]);
    put_in_place(dir.path(), "ROM.BIN", old_bytes);
    const std::string old_rom(old_bytes.begin(), old_bytes.end());
    const std::array<std::string, 2> image_text = {std::string(images[0].begin(), images[0].end()),
                                                   std::string(images[1].begin(), images[1].end())};

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "ROMBURN_", 8) != 0) environment.emplace_back(*entry);
    }
    environment.emplace_back("ROMBURN_SIM_ROM=ROM.BIN");
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& setting : environment) envp.push_back(setting.data());
    envp.push_back(nullptr);

    const std::string in_use = "romburn-sim: ROM.BIN: the flash ROM file is in use by another run\n";
    // How long one run takes here alone: the kills are spread over that span
    // (the moment matters, not its length, and nothing is checked against it).
    const auto solo_started = std::chrono::steady_clock::now();
    {
        int go[2];
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t solo = start(dir.path(), "A.BIN", envp.data(), go, sink, sink);
        ::close(go[0]);
        ::close(go[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(solo, &status, 0), solo);
        ::close(sink);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 64);
    }
    const auto solo_us = std::max<std::int64_t>(
        1000,
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - solo_started).count());
    std::mt19937 random(20261224);  // the same sequence of kill moments on every run of the test
    Watcher watcher(dir.file("ROM.BIN"), {old_rom, image_text[0], image_text[1]});
    int both_updated = 0;
    int one_refused = 0;
    int killed = 0;

    for (int pair = 0; pair < 2 * kPairs; ++pair) {
        const bool with_kill = pair % 2 == 1;
        put_in_place(dir.path(), "ROM.BIN", old_bytes);
        std::array<Runner, 2> runs;
        runs[0].image = "A.BIN";
        runs[0].version = "2.00";
        runs[1].image = "B.BIN";
        runs[1].version = "3.00";
        std::array<pid_t, 2> pids{};
        std::array<int, 2> outs{};
        std::array<int, 2> errs{};
        int go[2];
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        for (int k = 0; k < 2; ++k) {
            outs[k] = temporary_file();
            errs[k] = temporary_file();
            ASSERT_GE(outs[k], 0);
            ASSERT_GE(errs[k], 0);
            pids[k] = start(dir.path(), runs[k].image, envp.data(), go, outs[k], errs[k]);
            ASSERT_GT(pids[k], 0);
        }
        ::close(go[0]);
        ::close(go[1]);
        if (with_kill) {
            // A moment inside the run or just after it: before the lock,
            // during the transfer, around the replace, or after the end.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (solo_us + solo_us / 4)));
            ::kill(pids[pair / 2 % 2], SIGKILL);
        }
        for (int k = 0; k < 2; ++k) {
            int status = 0;
            ASSERT_EQ(::waitpid(pids[k], &status, 0), pids[k]);
            runs[k].killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            if (WIFEXITED(status)) runs[k].status = WEXITSTATUS(status);
            runs[k].out = file_text(outs[k]);
            runs[k].err = file_text(errs[k]);
            ::close(outs[k]);
            ::close(errs[k]);
        }

        const std::string now = read_whole(dir.file("ROM.BIN"));
        const std::string context = "pair " + std::to_string(pair) + ": A " + std::to_string(runs[0].status) +
                                    (runs[0].killed ? " killed" : "") + ", B " + std::to_string(runs[1].status) +
                                    (runs[1].killed ? " killed" : "");
        int holder = -1;
        for (int k = 0; k < 2; ++k) {
            if (now == image_text[k]) holder = k;
        }
        ASSERT_TRUE(holder >= 0 || now == old_rom) << context << ": the file holds " << now.size() << " other bytes";
        for (int k = 0; k < 2; ++k) {
            const Runner& run = runs[k];
            const Runner& other = runs[1 - k];
            ASSERT_TRUE(run.killed || run.status == 64 || run.status == 2) << context << "\n" << run.err;
            if (run.status == 2) {
                EXPECT_EQ(run.err, in_use) << context;
            }
            if (run.status == 64) {
                // Its image is there, or the other run read it as the old
                // firmware and replaced it.
                const bool came_after = other.out.find(old_revision_line(run.version)) != std::string::npos;
                EXPECT_TRUE(holder == k || (came_after && holder == 1 - k)) << context << " (" << run.image << ")";
            }
            if (holder == k) {
                EXPECT_TRUE(run.status == 64 || run.killed) << context << ": a run that failed left its image";
            }
        }
        both_updated += runs[0].status == 64 && runs[1].status == 64;
        one_refused += runs[0].status == 2 || runs[1].status == 2;
        killed += runs[0].killed || runs[1].killed;
        if (!with_kill) {
            EXPECT_EQ(dir.entries(), 3u) << context << ": a temporary file stayed";
        }
    }
    watcher.stop();
    EXPECT_GT(watcher.reads(), 0u);
    EXPECT_TRUE(watcher.wrong_sizes().empty()) << watcher.wrong_sizes().size() << " reads saw no whole ROM, the first "
                                               << watcher.wrong_sizes().front() << " bytes";
    // The pairs did race: the lock refused some runs, and kills landed.
    EXPECT_GT(one_refused, 0);
    EXPECT_GT(killed, 0);
    RecordProperty("both_updated", both_updated);
    RecordProperty("one_refused", one_refused);
    RecordProperty("killed", killed);
}

}  // namespace
}  // namespace romburn::test
