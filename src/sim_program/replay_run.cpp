#include "sim_program/replay_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "driver/romburn.h"
#include "replay/replay_platform.h"
#include "sim_program/sim_config.h"
#include "sim/sim_platform.h"
#include "trace/trace_reader.h"
#include "trace/trace_session.h"

namespace romburn::sim {
namespace {

// romburn-sim's status for a setup it refuses before anything runs. Those
// refusals go straight to standard error, as romburn-sim's others do; what
// the replay finds once the program runs is a note on the console's
// standard error, like the program's own notes.
constexpr int kExitBadSetup = 2;
constexpr std::string_view kSimPrefix = "ROMBURN_SIM_";

void complain(const std::string& message) { std::fprintf(stderr, "romburn-sim: %s\n", message.c_str()); }

// The first ROMBURN_SIM_* variable other than the replay's own that has a
// value (an empty one counts as unset, as everywhere in romburn-sim).
std::optional<std::string> other_sim_setting(const char* const* environment) {
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view setting(*entry);
        const std::size_t equals = setting.find('=');
        if (equals == std::string_view::npos || equals + 1 == setting.size()) continue;
        const std::string_view name = setting.substr(0, equals);
        if (name.substr(0, kSimPrefix.size()) == kSimPrefix && name != kEnvReplay) return std::string(name);
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> replay_if_requested(int argc, char** argv, const char* const* environment,
                                       std::span<const trace::KeptFile> kept) {
    const char* path = std::getenv(kEnvReplay);
    if (path == nullptr || *path == '\0') return std::nullopt;
    if (const auto other = other_sim_setting(environment)) {
        complain(*other + " cannot be combined with " + kEnvReplay + ": the trace is the whole simulated machine");
        return kExitBadSetup;
    }
    auto read = trace::read_trace_file(path);
    if (const auto* message = std::get_if<std::string>(&read)) {
        complain(*message);
        return kExitBadSetup;
    }
    const trace::Trace& recorded = std::get<trace::Trace>(read);

    // The console and the notes behave as in every other romburn-sim run.
    SimPlatform console;
    console.set_trace_limit(0);
    console.set_echo_console(true);
    console.set_echo_diagnostics(true);
    ReplayPlatform replay(recorded, console);
    auto traced = trace::open_requested_trace(std::getenv(trace::kEnvTrace), "romburn-sim", argc, argv, replay, kept);
    if (!traced.error.empty()) {
        complain(traced.error);
        return kExitBadSetup;
    }

    Romburn romburn(traced.platform_or(replay), console);
    int status = 0;
    bool differs = false;
    try {
        status = romburn.run(argc, argv);
    } catch (const ReplayMismatch& mismatch) {
        console.diagnostic(std::string("romburn-sim: replay: ") + mismatch.what() + "\n");
        differs = true;
    }
    if (!differs) {
        if (const auto left = replay.unused()) {
            console.diagnostic("romburn-sim: replay: the program ended with status " + std::to_string(status) +
                               ", but " + *left + "\n");
            differs = true;
        }
    }
    // A standard output that failed is noted last, as in a run without a replay.
    console.end_run();
    return differs ? kExitReplayDiffers : status;
}

}  // namespace romburn::sim
