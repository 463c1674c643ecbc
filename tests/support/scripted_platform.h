// A platform whose register reads follow a script, for tests that need a
// drive to show exact values at exact moments. Each port has a queue of read
// values; the last value of a queue repeats once the queue is used up. Every
// access is recorded in order, and a runaway wait fails the test instead of
// polling for ever.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/run_observer.h"
#include "trace/trace_event.h"

namespace romburn::trace {

// Trace comparisons print each access as test::describe() does.
void PrintTo(const Event& access, std::ostream* os);

}  // namespace romburn::trace

namespace romburn::test {

// Short names for building expected traces.
inline trace::Event in8(std::uint16_t port, std::uint8_t value) { return {trace::Kind::In8, port, value}; }
inline trace::Event out8(std::uint16_t port, std::uint8_t value) { return {trace::Kind::Out8, port, value}; }
inline trace::Event in16(std::uint16_t port, std::uint16_t value) { return {trace::Kind::In16, port, value}; }
inline trace::Event out16(std::uint16_t port, std::uint16_t value) { return {trace::Kind::Out16, port, value}; }

std::string describe(const trace::Event& access);
std::string describe(const std::vector<trace::Event>& accesses);
// The port accesses of a trace (In8/Out8/In16/Out16), in order.
std::vector<trace::Event> port_accesses(const std::vector<trace::Event>& trace);

class ScriptedPlatform : public Platform, public RunObserver {
public:
    static constexpr std::size_t kDefaultAccessLimit = 200'000;
    // Past this many recorded accesses every read, key poll and clock
    // reading throws: the program never stopped polling.
    std::size_t access_limit = kDefaultAccessLimit;

    // Queues read values for a port (8-bit and 16-bit reads share the queue).
    void script(std::uint16_t port, std::vector<std::uint16_t> values);
    // Optional hook consulted before the queue: return true and set value to answer a read.
    std::function<bool(std::uint16_t port, std::uint16_t& value)> on_read;
    // The key becomes pending once this many port accesses have happened.
    void press_key_after(std::size_t port_accesses) { key_after_ = port_accesses; }
    // Readings returned by time(); the last one repeats. Empty: 0 for ever.
    std::deque<std::uint32_t> clock;
    // time() readings advance by this much per call once `clock` is used up (0: stay).
    std::uint32_t clock_step = 0;

    std::uint8_t _inp(std::uint16_t port) override;
    void _outp(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t _inpw(std::uint16_t port) override;
    void _outpw(std::uint16_t port, std::uint16_t value) override;
    bool _kbhit() override;
    std::uint32_t time() override;
    void write(std::string_view text) override { console += text; }
    void diagnostic(std::string_view text) override { diagnostics += text; }
    // The steps the run entered, in order.
    void step(const RunStep& run_step) override { steps.push_back(run_step); }

    // Port accesses only, in order.
    std::vector<trace::Event> ports() const { return port_accesses(trace); }
    std::size_t count(trace::Kind kind) const;

    std::vector<trace::Event> trace;
    std::string console;
    std::string diagnostics;
    std::vector<RunStep> steps;

private:
    void guard() const;
    std::uint16_t next_read(std::uint16_t port);
    std::map<std::uint16_t, std::deque<std::uint16_t>> reads_;
    std::size_t port_accesses_ = 0;
    std::size_t key_after_ = static_cast<std::size_t>(-1);
    std::uint32_t last_time_ = 0;
};

}  // namespace romburn::test
