#include "sim/sim_platform.h"

#include <unistd.h>

#include <cstdio>

#include "device/ata.h"

namespace romburn::sim {
namespace {

constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
constexpr std::string_view kProgramName = "romburn-sim";
// A port that no channel decodes floats high.
constexpr std::uint8_t kOpenBus = 0xFF;
constexpr std::uint16_t kOpenBusWord = 0xFFFF;
constexpr std::size_t kMaxViolationsKept = 64;

// Fills in the built-in ROM before the drive is constructed, so the drive does not start with an
// empty one.
DriveSetup with_rom(DriveSetup drive) {
    if (drive.rom.empty()) drive.rom = builtin_rom();
    return drive;
}

}  // namespace

SimPlatform::SimPlatform(SimSetup setup)
    : timing_(setup.timing),
      call_bound_(setup.call_bound),
      start_seconds_(setup.start_seconds),
      start_subsecond_ns_(setup.start_subsecond_ns),
      drive_(with_rom(std::move(setup.drive))),
      has_disk_(setup.hard_disk && setup.drive_at != Position::PrimaryMaster),
      primary_(ata::kPrimary),
      secondary_(ata::kSecondary),
      out_(STDOUT_FILENO, "standard output"),
      err_(STDERR_FILENO, "standard error"),
      notes_(kProgramName, *this) {
    if (has_disk_) primary_.attach(false, &disk_);
    IdeChannel& home = channel_of(setup.drive_at) == ata::kPrimary ? primary_ : secondary_;
    home.attach(is_slave(setup.drive_at), &drive_.transport());
    drive_.transport().set_wake(&wake_ns_);
    drive_.transport().set_clock(&now_ns_);
}

// Finishes the notes in the destructor's body, while the strings and streams that to_stderr uses
// still exist.
SimPlatform::~SimPlatform() { notes_.finish(); }

void SimPlatform::catch_up() const {
    // Each device still waiting for an event posts it again.
    wake_ns_ = kNoWake;
    primary_.advance_to(now_ns_);
    secondary_.advance_to(now_ns_);
}

void SimPlatform::advance(std::uint64_t ns) {
    tick(ns);
    catch_up();
}

// A full trace keeps its earliest entries and drops later ones until clear_trace() makes room.
void SimPlatform::keep(trace::Kind kind, std::uint16_t port, std::uint32_t value) {
    if (trace_.size() < trace_limit_) trace_.push_back(trace::Event{kind, port, value});
}

void SimPlatform::violation(const char* what, std::uint16_t port) {
    if (bus_violations_.size() >= kMaxViolationsKept) return;
    char text[64];
    std::snprintf(text, sizeof text, "%s port 0x%03X", what, port);
    bus_violations_.emplace_back(text);
}

std::uint8_t SimPlatform::_inp(std::uint16_t port) {
    IdeChannel* channel = begin_access(port);
    std::uint8_t value = kOpenBus;
    if (channel != nullptr) {
        // A byte read of Data does not reach the channel: it is noted and the host gets 0xFF. A
        // port with no channel gives 0xFF without a note.
        if (channel->is_data(port)) {
            violation("8-bit read of Data", port);
        } else {
            value = channel->read(port);
        }
    }
    record(trace::Kind::In8, port, value);
    return value;
}

void SimPlatform::_outp(std::uint16_t port, std::uint8_t value) {
    IdeChannel* channel = begin_access(port);
    // A write is recorded before it takes effect; a read only afterwards, once its value is known.
    record(trace::Kind::Out8, port, value);
    if (channel != nullptr) {
        if (channel->is_data(port)) {
            violation("8-bit write of Data", port);
        } else {
            channel->write(port, value);
        }
    }
}

std::uint16_t SimPlatform::_inpw(std::uint16_t port) {
    IdeChannel* channel = begin_access(port);
    std::uint16_t value = kOpenBusWord;
    // Unlike the byte forms, a word access to a port with no channel is noted too.
    if (channel != nullptr && channel->is_data(port)) {
        value = channel->read_data();
    } else {
        violation("16-bit read of", port);
    }
    record(trace::Kind::In16, port, value);
    return value;
}

void SimPlatform::_outpw(std::uint16_t port, std::uint16_t value) {
    IdeChannel* channel = begin_access(port);
    record(trace::Kind::Out16, port, value);
    if (channel != nullptr && channel->is_data(port)) {
        channel->write_data(value);
    } else {
        violation("16-bit write of", port);
    }
}

void SimPlatform::set_key_source(std::function<bool()> source, std::uint64_t min_interval_ns) {
    key_source_ = std::move(source);
    key_source_interval_ns_ = min_interval_ns;
    // The first poll always asks; no source is never asked.
    key_source_next_ns_ = key_source_ ? 0 : kNoWake;
    // A key reported by the previous source is forgotten.
    key_source_pending_ = false;
}

bool SimPlatform::ask_key_source_now() {
    // A source may look at the drive: the poll has brought it up to the clock.
    if (key_source_interval_ns_ == 0) return key_source_();
    // The next time stops at kNoWake instead of overflowing. With an interval of 1,000,000 ns, a
    // poll at 5,000,000 puts the next question at 6,000,000.
    key_source_next_ns_ = now_ns_ > kNoWake - key_source_interval_ns_ ? kNoWake : now_ns_ + key_source_interval_ns_;
    key_source_pending_ = key_source_();
    return key_source_pending_;
}

bool SimPlatform::_kbhit() {
    count_call();
    tick(timing_.kbhit_ns);
    step_due();
    const bool hit = port_accesses_ >= key_at_ || ask_key_source();
    record(trace::Kind::KbHit, 0, hit ? 1 : 0);
    notes_.key_poll(hit, notes_clock_ns());
    return hit;
}

std::uint32_t SimPlatform::time() {
    count_call();
    tick(timing_.time_call_ns);
    step_due();
    // Whole seconds, wrapping at 32 bits as a calendar clock would.
    const std::uint64_t elapsed = (start_subsecond_ns_ + now_ns_) / kNsPerSecond;
    const auto seconds = static_cast<std::uint32_t>(start_seconds_ + elapsed);
    record(trace::Kind::Time, 0, seconds);
    return seconds;
}

void SimPlatform::write(std::string_view text) {
    notes_.console(text);
    console_.append(text);
    if (echo_console_) out_.write(text);
}

void SimPlatform::diagnostic(std::string_view text) { notes_.note(text); }

void SimPlatform::step(const RunStep& step) {
    step_ = step;
    notes_.step(step);
}

void SimPlatform::pass_bound() const {
    const std::string where = step_.waiting_for.empty() ? std::string("before the run's first step")
                                                        : "waiting for " + std::string(step_.waiting_for);
    throw CallBoundPassed("the simulated PC answered " + std::to_string(call_bound_) +
                          " calls (port accesses, key polls, clock reads) and the host still goes on, " + where);
}

// Null tells the notes that the console was not being echoed.
void SimPlatform::end_run() { notes_.end_run(echo_console_ ? &out_ : nullptr); }

// The notes call back here with their finished text. It is stored before the echo, so a failed
// write leaves diagnostics() complete.
void SimPlatform::to_stderr(std::string_view bytes) {
    if (bytes.empty()) return;
    diagnostics_.append(bytes);
    if (echo_diagnostics_) err_.write(bytes);
}

}  // namespace romburn::sim
