// romburn-sim: the updater run against a simulated PC, as a dry run. The
// command line is the updater's own; the simulated drive is configured by
// ROMBURN_SIM_ROM, ROMBURN_SIM_LAYOUT, ROMBURN_SIM_AT and ROMBURN_SIM_FAULT,
// or replaced by a recorded trace (ROMBURN_SIM_REPLAY). ROMBURN_TRACE
// records the run.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "driver/romburn.h"
#include "platform/terminal_keyboard.h"
#include "sim/replay_run.h"
#include "sim/rom_file.h"
#include "sim/sim_config.h"
#include "sim/sim_platform.h"
#include "trace/trace_session.h"

extern char** environ;

namespace {

constexpr int kExitBadSetup = 2;

void complain(const std::string& message) { std::fprintf(stderr, "romburn-sim: %s\n", message.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    using namespace romburn;
    if (const auto replayed = sim::replay_if_requested(argc, argv, environ)) return *replayed;
    const auto read = sim::read_sim_config([](const char* name) { return std::getenv(name); });
    if (const auto* message = std::get_if<std::string>(&read)) {
        complain(*message);
        return kExitBadSetup;
    }
    const auto& config = std::get<sim::SimConfig>(read);

    sim::SimSetup setup;
    setup.drive_at = config.drive_at;
    setup.drive.layout = config.layout;
    setup.drive.fault = config.fault;
    if (config.rom_path) {
        auto loaded = sim::load_rom_file(*config.rom_path);
        if (const auto* message = std::get_if<std::string>(&loaded)) {
            complain(*message);
            return kExitBadSetup;
        }
        setup.drive.rom = std::move(std::get<std::vector<std::uint8_t>>(loaded));
    }

    sim::SimPlatform platform(std::move(setup));
    platform.set_trace_limit(0);
    platform.set_echo_console(true);
    platform.set_echo_diagnostics(true);
    auto traced = trace::open_requested_trace(std::getenv(trace::kEnvTrace), "romburn-sim", argc, argv, platform);
    if (!traced.error.empty()) {
        complain(traced.error);
        return kExitBadSetup;
    }
    // A key pressed at the terminal ends a wait as on the real machine (and,
    // as there, a byte waiting on a standard input that is no terminal); the
    // keyboard object puts the terminal back when it goes away.
    TerminalKeyboard keyboard(0);
    platform.set_key_source([&keyboard] { return keyboard.key_waiting(); });

    Romburn romburn(traced.platform_or(platform));
    const int status = romburn.run(argc, argv);

    if (config.rom_path && platform.drive().flash_programmed()) {
        if (const auto failure = sim::replace_rom_file(*config.rom_path, platform.drive().flash())) complain(*failure);
    }
    std::fflush(stdout);
    return status;
}
