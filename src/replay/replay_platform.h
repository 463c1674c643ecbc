// The simulated machine as a recorded trace: every port read, key poll and
// clock reading is answered from the trace in order (repeats expanded), and
// every port write must equal the recorded one. The first access that
// differs in kind, port or value, that comes after the trace has ended, or
// that finds the trace reading otherwise than when it was checked, throws
// ReplayMismatch. Console text and notes go to another platform.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/forwarding_platform.h"
#include "trace/trace_reader.h"

namespace romburn::sim {

// One line for the person: the trace's line number, what it expected and
// what came.
class ReplayMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReplayPlatform final : public ForwardingPlatform {
public:
    // Console text and notes go on to `console`.
    ReplayPlatform(const trace::Trace& trace, Platform& console)
        : ForwardingPlatform(console), trace_(trace), cursor_(trace) {}

    std::uint8_t _inp(std::uint16_t port) override;
    void _outp(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t _inpw(std::uint16_t port) override;
    void _outpw(std::uint16_t port, std::uint16_t value) override;
    bool _kbhit() override;
    std::uint32_t time() override;

    // After the program has ended: the first event it did not use, with its
    // line (or why the trace could not be read on), or nothing when the
    // whole trace was used.
    std::optional<std::string> unused() const;

private:
    // The next recorded event, which must have the kind and port of this
    // access (and, for a write, its value); returns its value.
    std::uint32_t take(trace::Kind kind, std::uint16_t port, std::uint32_t written);

    trace::Trace trace_;
    trace::TraceCursor cursor_;
};

}  // namespace romburn::sim
