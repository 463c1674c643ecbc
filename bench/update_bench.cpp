// Whole 64 KB firmware updates on the simulated PC, from the banner to
// "Flash Rom Write complete!!" and exit status 64:
//
//   BM_UpdateInProcess/keyboard:0   the updater against a SimPlatform, no keyboard
//   BM_UpdateInProcess/keyboard:1   the same with romburn-sim's keyboard poll on
//                                   /dev/null (a TerminalKeyboard, asked as
//                                   romburn-sim asks it)
//   BM_RomburnSimProcess            romburn-sim started as a process with
//                                   ROMBURN_SIM_ROM, stdin and stdout /dev/null
//
// Every iteration is one whole update; a run that does not end with 64 and
// the new image in the flash stops the benchmark with an error. The process
// benchmark starts the romburn-sim of this build, or the one named by
// ROMBURN_BENCH_SIM (an older build, to compare).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "driver/romburn.h"
#include "image/layout.h"
#include "image_builder.h"
#include "sim/sim_platform.h"
#include "terminal/terminal_keyboard.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using romburn::image::ImageFields;
using romburn::image::Layout;

constexpr int kUpdateComplete = 64;
constexpr const char* kImageName = "NEWFW200.BIN";
constexpr const char* kRomName = "ROM.BIN";
constexpr std::uint32_t kImageSeed = 42;
constexpr std::uint32_t kRomSeed = 7;

ImageFields fields_with_version(char major, char minor) {
    ImageFields fields;
    fields.version = {static_cast<std::uint8_t>(major), '.', static_cast<std::uint8_t>(minor), '0'};
    return fields;
}

// A fresh directory holding the new image, the working directory for its
// lifetime (the updater opens the image by a short relative name).
class UpdateDir {
public:
    UpdateDir()
        : image_(romburn::tools::build_image(romburn::image::kImage64K, Layout::Standard, fields_with_version('2', '0'),
                                             kImageSeed)),
          old_rom_(romburn::tools::build_image(romburn::image::kImage64K, Layout::Standard,
                                               fields_with_version('1', '0'), kRomSeed)),
          previous_(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "romburn-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
        romburn::tools::write_file((path_ / kImageName).string(), image_);
        fs::current_path(path_);
    }
    ~UpdateDir() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }
    UpdateDir(const UpdateDir&) = delete;
    UpdateDir& operator=(const UpdateDir&) = delete;

    const std::vector<std::uint8_t>& image() const { return image_; }
    const std::vector<std::uint8_t>& old_rom() const { return old_rom_; }
    fs::path rom_path() const { return path_ / kRomName; }

private:
    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> old_rom_;
    fs::path previous_;
    fs::path path_;
};

void BM_UpdateInProcess(benchmark::State& state) {
    const bool with_keyboard = state.range(0) != 0;
    UpdateDir dir;
    const int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_input < 0) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    romburn::TerminalKeyboard keyboard(null_input);
    const char* argv[] = {"romburn", kImageName};
    for (auto _ : state) {
        romburn::sim::SimSetup setup;
        setup.drive.rom = dir.old_rom();
        romburn::sim::SimPlatform platform(std::move(setup));
        platform.set_trace_limit(0);
        if (with_keyboard) {
            platform.set_key_source([&keyboard] { return keyboard.key_waiting(); }, romburn::sim::kRealKeyboardPollNs);
        }
        romburn::Romburn updater(platform, platform);
        const int status = updater.run(2, argv);
        if (status != kUpdateComplete || platform.drive().flash() != dir.image()) {
            state.SkipWithError("the update did not complete");
            break;
        }
        benchmark::DoNotOptimize(status);
    }
    ::close(null_input);
}
BENCHMARK(BM_UpdateInProcess)->ArgName("keyboard")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The environment of this process without any ROMBURN_SIM_ setting, plus the ROM file.
std::vector<std::string> sim_environment(const fs::path& rom) {
    constexpr std::string_view kSimPrefix = "ROMBURN_SIM_";
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).substr(0, kSimPrefix.size()) != kSimPrefix) entries.emplace_back(*entry);
    }
    entries.push_back("ROMBURN_SIM_ROM=" + rom.string());
    return entries;
}

// Starts romburn-sim on the image with stdin and stdout on /dev/null; its exit status, or -1.
int run_romburn_sim(const std::string& program, std::vector<std::string>& environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string name = "romburn-sim";
    std::string image = kImageName;
    char* argv[] = {name.data(), image.data(), nullptr};
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int wait_status = 0;
    if (::waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status)) return -1;
    return WEXITSTATUS(wait_status);
}

void BM_RomburnSimProcess(benchmark::State& state) {
    const char* chosen = std::getenv("ROMBURN_BENCH_SIM");
    const std::string program = chosen != nullptr && *chosen != '\0' ? chosen : ROMBURN_SIM_PATH;
    UpdateDir dir;
    std::vector<std::string> environment = sim_environment(dir.rom_path());
    for (auto _ : state) {
        state.PauseTiming();
        romburn::tools::write_file(dir.rom_path().string(), dir.old_rom());
        state.ResumeTiming();
        const int status = run_romburn_sim(program, environment);
        state.PauseTiming();
        const bool flashed =
            status == kUpdateComplete && romburn::tools::read_file(dir.rom_path().string()) == dir.image();
        state.ResumeTiming();
        if (!flashed) {
            state.SkipWithError("romburn-sim did not complete the update");
            break;
        }
    }
    state.SetLabel(program);
}
BENCHMARK(BM_RomburnSimProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
