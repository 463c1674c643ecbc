// The updater's platform on x86 Linux: the IDE channel's task-file registers
// reached by IN/OUT instructions after ioperm, the keyboard on standard
// input, the seconds clock, and the console on standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/ata.h"
#include "notes/back_end_notes.h"
#include "notes/output_stream.h"
#include "platform/platform.h"
#include "platform/run_observer.h"
#include "terminal/terminal_keyboard.h"

namespace romburn::hw {

class LinuxPlatform final : public Platform, public RunObserver, private NoteSink {
public:
    LinuxPlatform();
    ~LinuxPlatform() override;
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    // Asks the kernel for the right to reach exactly the channel's ports: its
    // command block (base to base + 7) and its Device Control port. No port
    // is accessed. On refusal returns the reason (errno text).
    std::optional<std::string> grant_ports(const ata::Channel& channel);

    // Takes the keyboard on standard input (terminal to non-canonical mode
    // without echo). Until then no key is ever waiting.
    void start_keyboard();
    // Gives the terminal its settings back (also done on destruction). A key
    // that ended the run is taken out of the input first, so it does not
    // reach the shell.
    void stop_keyboard();

    // Guard the flash write (signals/flash_window.h): romburn's own run.
    void guard_flash_write() { notes_.guard_flash_write(); }
    // The run is over: a note on standard error for standard output when it
    // failed, then the signals still held act.
    void end_run();

    std::uint8_t _inp(std::uint16_t port) override;
    void _outp(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t _inpw(std::uint16_t port) override;
    void _outpw(std::uint16_t port, std::uint16_t value) override;
    bool _kbhit() override;
    std::uint32_t time() override;
    void write(std::string_view text) override;
    void diagnostic(std::string_view text) override;
    // Times the step's waits by the monotonic clock, names where a key
    // stopped the run, draws the progress line when stderr is a terminal.
    void step(const RunStep& step) override;

private:
    // The notes go to standard error; the wait notes go by the monotonic clock.
    void to_stderr(std::string_view bytes) override { err_.write(bytes); }
    std::uint64_t notes_clock_ns() override;

    std::optional<TerminalKeyboard> keyboard_;
    bool key_ended_run_ = false;
    // Console text and notes, unbuffered, so they appear in the order the
    // run produced them.
    OutputStream out_;
    OutputStream err_;
    BackEndNotes notes_;
};

// Nanoseconds of the monotonic clock (CLOCK_MONOTONIC), as
// std::chrono::steady_clock reads it on Linux; asked directly, so that the
// boot medium's program carries no system_error for a clock that cannot
// fail.
std::uint64_t monotonic_ns();

}  // namespace romburn::hw
