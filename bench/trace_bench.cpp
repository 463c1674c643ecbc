// What the trace costs per access: the same accesses through a platform that
// answers at once, with and without the trace around it. The trace goes to
// /dev/null (the recording: formatting, folding, buffering and the write
// calls), and once to a file, which adds the copy into the page cache. "per_access" is the time of
// one access; the traced figure less the plain one is the trace's share.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>

#include "device/ata.h"
#include "driver/romburn.h"
#include "image_builder.h"
#include "sim/sim_platform.h"
#include "trace/trace_platform.h"
#include "trace/trace_writer.h"

namespace romburn {
namespace {

// Answers every read from a recorded run, in order, and takes every write.
class AnsweringPlatform final : public Platform {
public:
    explicit AnsweringPlatform(const std::vector<trace::Event>* run = nullptr) : run_(run) {}
    void rewind() { at_ = 0; }

    std::uint8_t _inp(std::uint16_t) override { return static_cast<std::uint8_t>(next()); }
    void _outp(std::uint16_t, std::uint8_t) override { ++at_; }
    std::uint16_t _inpw(std::uint16_t) override { return next(); }
    void _outpw(std::uint16_t, std::uint16_t) override { ++at_; }
    bool _kbhit() override { return next() != 0; }
    std::uint32_t time() override { return next(); }
    void write(std::string_view) override {}
    void diagnostic(std::string_view) override {}

private:
    std::uint16_t next() { return run_ != nullptr ? (*run_)[at_++].value : status_; }
    const std::vector<trace::Event>* run_;
    std::size_t at_ = 0;
    std::uint16_t status_ = ata::kStatusBusy;
};

int null_file() {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open /dev/null");
    return fd;
}

// An unlinked file in /tmp: gone when the benchmark ends.
int temp_file() {
    char name[] = "/tmp/romburn-bench-trace-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot create a file in /tmp");
    ::unlink(name);
    return fd;
}

void per_access(benchmark::State& state, std::size_t accesses_per_iteration) {
    state.counters["per_access"] =
        benchmark::Counter(static_cast<double>(accesses_per_iteration),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The platform as the updater sees it: through the seam, never devirtualized.
Platform& seam(Platform& platform) {
    Platform* through = &platform;
    benchmark::DoNotOptimize(through);
    return *through;
}

// One image word after another, each one line of the trace.
void image_words(benchmark::State& state, Platform& platform) {
    std::uint16_t word = 0x1234;
    for (auto _ : state) {
        platform._outpw(ata::kSecondary.base, word);
        word = static_cast<std::uint16_t>(word * 25173u + 13849u);
    }
    per_access(state, 1);
}

// The busy wait's pass (select, Status with BSY, key poll), folded into one
// repeat line however long the drive stays busy.
void busy_passes(benchmark::State& state, Platform& platform) {
    const std::uint16_t select = ata::kSecondary.port(ata::kOffsetDriveHead);
    const std::uint16_t status = ata::kSecondary.port(ata::kOffsetStatusCommand);
    for (auto _ : state) {
        platform._outp(select, ata::kSelectMaster);
        benchmark::DoNotOptimize(platform._inp(status));
        benchmark::DoNotOptimize(platform._kbhit());
    }
    per_access(state, 3);
}

void BM_ImageWord_Plain(benchmark::State& state) {
    AnsweringPlatform inner;
    image_words(state, seam(inner));
}
void BM_ImageWord_Traced(benchmark::State& state) {
    AnsweringPlatform inner;
    trace::TraceWriter writer(null_file());
    trace::TracePlatform traced(inner, writer);
    image_words(state, seam(traced));
}
// The same into a file on disk (page cache): what a real run pays.
void BM_ImageWord_TracedToFile(benchmark::State& state) {
    AnsweringPlatform inner;
    trace::TraceWriter writer(temp_file());
    trace::TracePlatform traced(inner, writer);
    image_words(state, seam(traced));
}
void BM_BusyPass_Plain(benchmark::State& state) {
    AnsweringPlatform inner;
    busy_passes(state, seam(inner));
}
void BM_BusyPass_Traced(benchmark::State& state) {
    AnsweringPlatform inner;
    trace::TraceWriter writer(null_file());
    trace::TracePlatform traced(inner, writer);
    busy_passes(state, seam(traced));
}

// Every access of a whole simulated 64 KB update, in order.
const std::vector<trace::Event>& update_run() {
    static const std::vector<trace::Event> run = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("romburn-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const auto previous = std::filesystem::current_path();
        image::ImageFields fields;
        fields.drive_code = {'Q', 'X'};
        fields.rom_size = {0x00, 0x40};
        fields.version = {'2', '.', '0', '0'};
        tools::write_file((folder / "NEW.BIN").string(), tools::build_image(65536, image::Layout::Standard, fields));
        std::filesystem::current_path(folder);
        sim::SimPlatform platform;
        Romburn program(platform, platform);
        const char* argv[] = {"romburn", "NEW.BIN"};
        const int status = program.run(2, argv);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
        if (status != kExitWriteComplete) throw std::runtime_error("the simulated update did not complete");
        return platform.trace();
    }();
    return run;
}

void replay_accesses(benchmark::State& state, Platform& platform, AnsweringPlatform& inner) {
    const auto& run = update_run();
    for (auto _ : state) {
        inner.rewind();
        for (const trace::Event& access : run) {
            switch (access.kind) {
            case trace::Kind::In8:
                benchmark::DoNotOptimize(platform._inp(access.port));
                break;
            case trace::Kind::Out8:
                platform._outp(access.port, static_cast<std::uint8_t>(access.value));
                break;
            case trace::Kind::In16:
                benchmark::DoNotOptimize(platform._inpw(access.port));
                break;
            case trace::Kind::Out16:
                platform._outpw(access.port, access.value);
                break;
            case trace::Kind::KbHit:
                benchmark::DoNotOptimize(platform._kbhit());
                break;
            case trace::Kind::Time:
                benchmark::DoNotOptimize(platform.time());
                break;
            }
        }
    }
    per_access(state, run.size());
    state.counters["accesses"] = static_cast<double>(run.size());
}

void BM_UpdateTraffic_Plain(benchmark::State& state) {
    AnsweringPlatform inner(&update_run());
    replay_accesses(state, seam(inner), inner);
}
void BM_UpdateTraffic_Traced(benchmark::State& state) {
    AnsweringPlatform inner(&update_run());
    trace::TraceWriter writer(null_file());
    trace::TracePlatform traced(inner, writer);
    replay_accesses(state, seam(traced), inner);
}

BENCHMARK(BM_ImageWord_Plain);
BENCHMARK(BM_ImageWord_Traced);
// 2,000,000 lines: a 48 MB file.
BENCHMARK(BM_ImageWord_TracedToFile)->Iterations(2'000'000);
BENCHMARK(BM_BusyPass_Plain);
BENCHMARK(BM_BusyPass_Traced);
void BM_UpdateTraffic_TracedToFile(benchmark::State& state) {
    AnsweringPlatform inner(&update_run());
    trace::TraceWriter writer(temp_file());
    trace::TracePlatform traced(inner, writer);
    replay_accesses(state, seam(traced), inner);
}

BENCHMARK(BM_UpdateTraffic_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateTraffic_Traced)->Unit(benchmark::kMillisecond);
// 50 traces of a whole update: a 40 MB file.
BENCHMARK(BM_UpdateTraffic_TracedToFile)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace romburn
