// romburn-sim: the updater run against a simulated PC, as a dry run. The
// command line is the updater's own; the simulated drive is configured by
// ROMBURN_SIM_ROM, ROMBURN_SIM_LAYOUT, ROMBURN_SIM_AT and ROMBURN_SIM_FAULT,
// or replaced by a recorded trace (ROMBURN_SIM_REPLAY). ROMBURN_TRACE
// records the run.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include <unistd.h>

#include "cli/standard_descriptors.h"
#include "driver/help_version.h"
#include "driver/romburn.h"
#include "no_ports/console_only_platform.h"
#include "signals/signal_exit.h"
#include "terminal/terminal_keyboard.h"
#include "sim_program/replay_run.h"
#include "sim_program/rom_file.h"
#include "sim_program/sim_config.h"
#include "sim/sim_platform.h"
#include "trace/trace_session.h"

extern char** environ;

namespace {

// A ROM file that cannot be used, or one the run could not update.
constexpr int kExitBadSetup = 2;

void complain(const std::string& message) { std::fprintf(stderr, "romburn-sim: %s\n", message.c_str()); }

// What a signal that ends the run needs to put the programmed flash into
// the ROM file: set up before the run, read by the handler only.
struct FlashWriteBack {
    const romburn::sim::RomFile* file;
    const romburn::sim::AtapiDrive* drive;
    // The ROM file already holds the flash: nothing left to write.
    std::atomic<bool> written{false};
};

// Exit action: async-signal-safe, allocates nothing.
void write_back_flash(void* context) {
    auto* back = static_cast<FlashWriteBack*>(context);
    if (back->written.load() || !back->drive->flash_programmed()) return;
    if (back->file->replace(back->drive->flash()) != 0) {
        const std::string& line = back->file->signal_failure_line();
        [[maybe_unused]] const auto shown = ::write(STDERR_FILENO, line.data(), line.size());
    }
}

int run_sim(int argc, char** argv) {
    using namespace romburn;
    // The image, the ROM file and a replayed trace are never replaced by the trace.
    const auto kept = sim::files_kept_from_trace(argc, argv, [](const char* name) { return std::getenv(name); });
    // --help, -h and --version: answered before anything else, through the
    // trace when one is asked for, with no simulated PC behind the console.
    if (program_request(argc, argv)) {
        ConsoleOnlyPlatform console("romburn-sim");
        auto traced =
            trace::open_requested_trace(std::getenv(trace::kEnvTrace), "romburn-sim", argc, argv, console, kept);
        if (!traced.error.empty()) {
            complain(traced.error);
            return kExitBadSetup;
        }
        return *answer_program_request("romburn-sim", argc, argv, traced.platform_or(console));
    }
    if (const auto replayed = sim::replay_if_requested(argc, argv, environ, kept)) return *replayed;
    const auto read = sim::read_sim_config([](const char* name) { return std::getenv(name); });
    if (const auto* message = std::get_if<std::string>(&read)) {
        complain(*message);
        return kExitBadSetup;
    }
    const auto& config = std::get<sim::SimConfig>(read);

    sim::SimSetup setup;
    // A busy wait here ends by the drive or a key, however long it takes.
    setup.call_bound = sim::kNoCallBound;
    setup.drive_at = config.drive_at;
    setup.drive.layout = config.layout;
    setup.drive.fault = config.fault;
    std::optional<sim::RomFile> rom_file;
    if (config.rom_path) {
        auto opened = sim::RomFile::open(*config.rom_path);
        if (const auto* message = std::get_if<std::string>(&opened)) {
            complain(*message);
            return kExitBadSetup;
        }
        rom_file.emplace(std::move(std::get<sim::RomFile>(opened)));
        for (const auto& leftover : rom_file->removed_leftovers()) {
            complain("removed " + leftover + ", a temporary file an interrupted run left");
        }
        setup.drive.rom = rom_file->contents();
    }

    sim::SimPlatform platform(std::move(setup));
    platform.set_trace_limit(0);
    platform.set_echo_console(true);
    platform.set_echo_diagnostics(true);
    platform.set_progress(::isatty(STDERR_FILENO) == 1);
    // From the flash-write packet on, neither a failed output nor a signal
    // cuts the image short.
    platform.guard_flash_write();

    // A signal that ends the run once the drive has programmed its flash
    // still leaves the new ROM in the file. Registered before the keyboard,
    // so its action runs after the terminal's settings are back.
    FlashWriteBack back{rom_file ? &*rom_file : nullptr, &platform.drive()};
    std::optional<SignalScope> write_back_on_signal;
    if (rom_file) write_back_on_signal.emplace(SignalActions{write_back_flash, nullptr, nullptr, &back});

    auto traced = trace::open_requested_trace(std::getenv(trace::kEnvTrace), "romburn-sim", argc, argv, platform, kept);
    if (!traced.error.empty()) {
        complain(traced.error);
        return kExitBadSetup;
    }
    // A key pressed at the terminal ends a wait as on the real machine (and,
    // as there, a byte waiting on a standard input that is no terminal); the
    // keyboard object puts the terminal back when it goes away. It is asked
    // once a simulated millisecond, not on each of a busy wait's polls. A key
    // that ended the run is taken out of the input, so it does not reach the
    // shell.
    TerminalKeyboard keyboard(0);
    bool key_ended_run = false;
    platform.set_key_source([&] { return key_ended_run = keyboard.key_waiting(); }, sim::kRealKeyboardPollNs);

    Romburn romburn(traced.platform_or(platform), platform);
    int status = romburn.run(argc, argv);
    if (key_ended_run) keyboard.discard_key();

    if (rom_file && platform.drive().flash_programmed()) {
        if (const int error = rom_file->replace(platform.drive().flash())) {
            // Whatever the transcript said, the dry run did not end with the new ROM.
            complain(rom_file->failure_message(error));
            status = kExitBadSetup;
        } else {
            back.written = true;
        }
    }
    std::fflush(stdout);
    platform.end_run();
    return status;
}

}  // namespace

// An exception out of the run (out of memory, a library's error) ends it
// with one line on standard error instead of escaping main.
int main(int argc, char** argv) {
    if (const int error = romburn::open_closed_standard_descriptors()) {
        std::fprintf(stderr, "romburn-sim: cannot open /dev/null for a closed standard descriptor: %s\n",
                     std::strerror(error));
        return kExitBadSetup;
    }
    try {
        return run_sim(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "romburn-sim: internal error: %s\n", error.what());
    } catch (...) {
        std::fputs("romburn-sim: internal error\n", stderr);
    }
    return kExitBadSetup;
}
