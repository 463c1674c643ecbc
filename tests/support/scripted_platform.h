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

namespace romburn::test {

struct PortAccess {
    enum class Kind { In8, Out8, In16, Out16, KbHit, Time };
    Kind kind;
    std::uint16_t port;
    std::uint32_t value;
    bool operator==(const PortAccess&) const = default;
};

// Short names for building expected traces.
inline PortAccess in8(std::uint16_t port, std::uint8_t value) { return {PortAccess::Kind::In8, port, value}; }
inline PortAccess out8(std::uint16_t port, std::uint8_t value) { return {PortAccess::Kind::Out8, port, value}; }
inline PortAccess in16(std::uint16_t port, std::uint16_t value) { return {PortAccess::Kind::In16, port, value}; }
inline PortAccess out16(std::uint16_t port, std::uint16_t value) { return {PortAccess::Kind::Out16, port, value}; }

std::string describe(const PortAccess& access);
std::string describe(const std::vector<PortAccess>& accesses);
// Trace comparisons print each access as describe() does.
void PrintTo(const PortAccess& access, std::ostream* os);
// The port accesses of a trace (In8/Out8/In16/Out16), in order.
std::vector<PortAccess> port_accesses(const std::vector<PortAccess>& trace);

class ScriptedPlatform : public Platform {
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

    // Port accesses only, in order.
    std::vector<PortAccess> ports() const { return port_accesses(trace); }
    std::size_t count(PortAccess::Kind kind) const;

    std::vector<PortAccess> trace;
    std::string console;
    std::string diagnostics;

private:
    void guard() const;
    std::uint16_t next_read(std::uint16_t port);
    std::map<std::uint16_t, std::deque<std::uint16_t>> reads_;
    std::size_t port_accesses_ = 0;
    std::size_t key_after_ = static_cast<std::size_t>(-1);
    std::uint32_t last_time_ = 0;
};

}  // namespace romburn::test
