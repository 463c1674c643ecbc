// A simulated PC behind the platform seam: two IDE channels with an ATA disk
// and the ATAPI drive, a virtual clock that advances with every access, a
// scripted keyboard, a console that collects the program's text, and a trace
// of every access in order. Nothing sleeps and nothing runs on its own: the
// devices move only as the host's accesses advance the clock. On each access
// (a port, a key poll, a clock read) and on advance(), every device with an
// event due by then runs it, on both channels, so a drive reference held
// across accesses to the other channel never shows a state already past;
// the devices post their next event's time, so an access with nothing due
// costs one comparison. The channel accessed takes the clock in any case.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "notes/back_end_notes.h"
#include "notes/output_stream.h"
#include "platform/platform.h"
#include "platform/run_observer.h"
#include "sim/ata_disk.h"
#include "sim/atapi_drive.h"
#include "sim/ide_channel.h"
#include "sim/sim_setup.h"
#include "trace/trace_event.h"

namespace romburn::sim {

// How often romburn-sim asks the real keyboard, in simulated time: a key
// pressed there still ends a wait within a millisecond of the simulated clock,
// while a busy wait's thousands of polls a millisecond cost no system call.
inline constexpr std::uint64_t kRealKeyboardPollNs = 1'000'000;

// Thrown by a machine whose host made more calls than its bound: a host that
// spins (a wait that never ends) fails where it spins instead of running on.
class CallBoundPassed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SimPlatform final : public Platform, public RunObserver, private NoteSink {
public:
    explicit SimPlatform(SimSetup setup = {});
    ~SimPlatform() override;
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    std::uint8_t _inp(std::uint16_t port) override;
    void _outp(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t _inpw(std::uint16_t port) override;
    void _outpw(std::uint16_t port, std::uint16_t value) override;
    bool _kbhit() override;
    std::uint32_t time() override;
    void write(std::string_view text) override;
    void diagnostic(std::string_view text) override;
    // Where the run stands: times its waits by the simulated clock, names
    // where a key stopped it, and draws the progress line.
    void step(const RunStep& step) override;

    // ---- the machine
    AtapiDrive& drive() {
        catch_up();
        return drive_;
    }
    const AtapiDrive& drive() const {
        catch_up();
        return drive_;
    }
    // The ATA disk, or null when the drive took its place.
    const AtaDisk* hard_disk() const {
        catch_up();
        return has_disk_ ? &disk_ : nullptr;
    }

    // ---- clock
    std::uint64_t now_ns() const { return now_ns_; }
    // Lets simulated time pass without an access (not recorded).
    void advance(std::uint64_t ns);

    // ---- keyboard: a key becomes pending and stays pending
    void press_key_at(std::size_t access_index) { key_at_ = access_index; }
    void press_key_now() { key_at_ = port_accesses_; }
    // A keyboard outside the simulation, asked on every poll; the poll says
    // whatever it says at that moment.
    void set_key_source(std::function<bool()> source) { set_key_source(std::move(source), 0); }
    // The same keyboard asked at most once per `min_interval_ns` of simulated
    // time (the first poll always asks; polls in between see no new key). Once
    // it has said a key is waiting, the key stays pending, as a real one does
    // until it is read. 0 asks on every poll, as the form above.
    void set_key_source(std::function<bool()> source, std::uint64_t min_interval_ns);
    // Port accesses so far (In8, Out8, In16, Out16); press_key_at counts these.
    std::size_t port_accesses() const { return port_accesses_; }

    // ---- trace: every access in the record the port trace also writes
    const std::vector<trace::Event>& trace() const { return trace_; }
    void clear_trace() { trace_.clear(); }
    // Keeps at most `limit` entries (0: records nothing); later accesses still happen.
    void set_trace_limit(std::size_t limit) { trace_limit_ = limit; }

    // ---- console
    const std::string& console() const { return console_; }
    // Everything written to standard error, in the shape of
    // notes/stderr_notes.h, each line starting with "romburn-sim: ".
    const std::string& diagnostics() const { return diagnostics_; }
    // Draw the progress line (standard error is a terminal). Default: off.
    void set_progress(bool shown) { notes_.set_progress(shown); }
    // Copy the console to standard output, the notes to standard error
    // (write(2), unbuffered). An echo whose write fails stops; the
    // collected text goes on.
    void set_echo_console(bool echo) { echo_console_ = echo; }
    void set_echo_diagnostics(bool echo) { echo_diagnostics_ = echo; }
    // Guard the flash write as the executable does (signals/flash_window.h):
    // romburn-sim's own run only, never a test's.
    void guard_flash_write() { notes_.guard_flash_write(); }
    // The run is over: a note on standard error for each echo that failed,
    // then the signals still held act.
    void end_run();

    // Accesses a real bus would not carry as the host meant them: 16-bit
    // access to a port other than Data, 8-bit access to Data.
    const std::vector<std::string>& bus_violations() const { return bus_violations_; }

private:
    // The access path is inline: a wait's polls are most of a run.
    void tick(std::uint64_t ns) { now_ns_ += ns; }
    // One more call of the host's; past the bound the run ends here.
    void count_call() {
        if (++calls_ > call_bound_) [[unlikely]]
            pass_bound();
    }
    [[noreturn]] void pass_bound() const;
    // One port access: the clock moves on, the access is counted and whatever
    // has come due on either channel takes place; returns the channel that
    // decodes the port (null: none).
    IdeChannel* begin_access(std::uint16_t port) {
        count_call();
        tick(timing_.access_ns);
        ++port_accesses_;
        step_due();
        return channel_for(port);
    }
    // Every device up to the clock when one has an event due.
    void step_due() {
        if (now_ns_ >= wake_ns_) catch_up();
    }
    // Every device up to the clock.
    void catch_up() const;
    // Inline so that a run that keeps no record (limit 0) pays one compare.
    void record(trace::Kind kind, std::uint16_t port, std::uint32_t value) {
        if (trace_limit_ != 0) keep(kind, port, value);
    }
    void keep(trace::Kind kind, std::uint16_t port, std::uint32_t value);
    // The machine's channels sit at the legacy addresses: the port ranges
    // are constants, so decoding a port is a few compares.
    IdeChannel* channel_for(std::uint16_t port) {
        if (ata::kSecondary.owns(port)) return &secondary_;
        if (ata::kPrimary.owns(port)) return &primary_;
        return nullptr;
    }
    void violation(const char* what, std::uint16_t port);
    // The keyboard outside, unless it has been asked too recently; a key it
    // reported stays pending.
    bool ask_key_source() {
        if (key_source_pending_) return true;
        if (now_ns_ < key_source_next_ns_) return false;
        return ask_key_source_now();
    }
    bool ask_key_source_now();
    // The notes: into diagnostics(), and echoed when asked; the clock of
    // the wait notes is the simulated one.
    void to_stderr(std::string_view bytes) override;
    std::uint64_t notes_clock_ns() override { return now_ns_; }

    PlatformTiming timing_;
    std::uint64_t call_bound_;
    std::uint64_t calls_ = 0;
    // The step the host last entered, for the message of a passed bound.
    RunStep step_{};
    std::uint32_t start_seconds_;
    std::uint32_t start_subsecond_ns_;
    std::uint64_t now_ns_ = 0;
    static constexpr std::uint64_t kNoWake = std::numeric_limits<std::uint64_t>::max();
    // The earliest event the devices have posted (0: not yet asked); mutable
    // as the devices are.
    mutable std::uint64_t wake_ns_ = 0;

    AtapiDrive drive_;
    AtaDisk disk_;
    bool has_disk_;
    // Mutable: bringing the devices up to the clock is not a change that an
    // observer of the machine at this moment could see.
    mutable IdeChannel primary_;
    mutable IdeChannel secondary_;

    std::size_t port_accesses_ = 0;
    // The scripted key is pending from this access on (never: no key).
    std::size_t key_at_ = std::numeric_limits<std::size_t>::max();
    std::function<bool()> key_source_;
    std::uint64_t key_source_interval_ns_ = 0;
    // The source is asked again from this time on (kNoWake: no source).
    std::uint64_t key_source_next_ns_ = kNoWake;
    bool key_source_pending_ = false;

    std::vector<trace::Event> trace_;
    std::size_t trace_limit_ = std::numeric_limits<std::size_t>::max();

    std::string console_;
    std::string diagnostics_;
    bool echo_console_ = false;
    bool echo_diagnostics_ = false;
    OutputStream out_;
    OutputStream err_;
    BackEndNotes notes_;
    std::vector<std::string> bus_violations_;
};

}  // namespace romburn::sim
