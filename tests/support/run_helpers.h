// Helpers for tests that call the updater's procedures one at a time: catch
// the end of a run, name the registers of both IDE channels, and build the
// expected entries of a trace that are not port accesses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/romburn.h"
#include "support/scripted_platform.h"

namespace romburn::test {

// Runs one procedure; returns the exit status when the procedure ended the run.
template <typename Procedure>
std::optional<int> run_end_status(Procedure&& procedure) {
    try {
        procedure();
    } catch (const RunEnd& end) {
        return end.status;
    }
    return std::nullopt;
}

// Names a parameterized case after the `name` member of its parameter.
struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& case_info) const {
        return case_info.param.name;
    }
};

// A scripted platform that turns a runaway wait into a test failure: past
// this many recorded accesses every read throws instead of answering.
class GuardedPlatform : public ScriptedPlatform {
public:
    static constexpr std::size_t kMaxAccesses = 200000;
    std::uint8_t _inp(std::uint16_t port) override { return guard(ScriptedPlatform::_inp(port)); }
    std::uint16_t _inpw(std::uint16_t port) override { return guard(ScriptedPlatform::_inpw(port)); }
    bool _kbhit() override { return guard(ScriptedPlatform::_kbhit()); }
    std::uint32_t time() override { return guard(ScriptedPlatform::time()); }

private:
    template <typename Value>
    Value guard(Value value) const {
        if (trace.size() > kMaxAccesses) throw std::runtime_error("the program never stopped polling");
        return value;
    }
};

// Prints a case by its name in test listings; bring it in with
// `using test::PrintTo;` next to the case structs.
template <typename Case>
    requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Task-file port numbers of one legacy IDE channel.
struct ChannelPorts {
    std::uint16_t data, error_features, interrupt_reason, byte_count_low, byte_count_high, drive_head,
        status_command, device_control;
};
inline constexpr ChannelPorts kPrimary{0x1F0, 0x1F1, 0x1F2, 0x1F4, 0x1F5, 0x1F6, 0x1F7, 0x3F6};
inline constexpr ChannelPorts kSecondary{0x170, 0x171, 0x172, 0x174, 0x175, 0x176, 0x177, 0x376};

inline PortAccess key_poll(bool pending) { return {PortAccess::Kind::KbHit, 0, pending ? 1u : 0u}; }
inline PortAccess clock_reading(std::uint32_t seconds) { return {PortAccess::Kind::Time, 0, seconds}; }

// Readings of the seconds clock in the trace, in order.
inline std::vector<std::uint32_t> clock_readings(const ScriptedPlatform& platform) {
    std::vector<std::uint32_t> readings;
    for (const auto& access : platform.trace) {
        if (access.kind == PortAccess::Kind::Time) readings.push_back(access.value);
    }
    return readings;
}

// Data-register words that carry these bytes, the earlier byte in the low half.
inline std::vector<std::uint16_t> words_of(const std::string& bytes) {
    std::vector<std::uint16_t> words;
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        const auto low = static_cast<std::uint8_t>(bytes[at]);
        const auto high = at + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[at + 1]) : std::uint8_t{0};
        words.push_back(static_cast<std::uint16_t>(low | (high << 8)));
    }
    return words;
}

// A one-line note: not empty, one line break, at the end.
inline bool is_one_line_note(const std::string& text) {
    return text.size() > 1 && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// A wait that a key or ten ticks of the seconds clock end: what the drive
// shows, the key and clock scripts, and how the wait must end.
struct BoundedWaitCase {
    const char* name;
    std::vector<std::uint16_t> status;
    bool key_pending;
    std::deque<std::uint32_t> clock;
    std::uint32_t clock_step;
    std::optional<int> end;
    std::uint8_t result;
    bool note;  // the one-line note of a wait that ran out of time
};

inline void apply_key_and_clock(ScriptedPlatform& platform, const BoundedWaitCase& c) {
    if (c.key_pending) platform.press_key_after(0);
    platform.clock = c.clock;
    platform.clock_step = c.clock_step;
}

// Nothing on the console; with a note, exactly ten ticks from the first clock
// reading to the last (not nine or eleven); without one, no note at all.
inline void expect_note_after_ten_ticks(const ScriptedPlatform& platform, bool note) {
    EXPECT_EQ(platform.console, "");
    if (note) {
        EXPECT_TRUE(is_one_line_note(platform.diagnostics)) << platform.diagnostics;
        const auto readings = clock_readings(platform);
        ASSERT_FALSE(readings.empty());
        EXPECT_EQ(readings.back() - readings.front(), 10u);
    } else {
        EXPECT_EQ(platform.diagnostics, "");
    }
}

// Ten clock readings one second apart from `first`: nine ticks, one too few.
inline std::deque<std::uint32_t> nine_ticks_from(std::uint32_t first) {
    std::deque<std::uint32_t> readings;
    for (std::uint32_t s = first; s <= first + 9; ++s) readings.push_back(s);
    return readings;
}

}  // namespace romburn::test
