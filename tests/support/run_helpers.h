// Helpers for tests of the updater: the program set up from a command line,
// the end of a run caught from one procedure, the console text a run prints,
// case names for parameterized tests, and the expected entries of a trace
// that are not port accesses.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/romburn.h"
#include "support/scripted_platform.h"
#include "support/romburn_test_view.h"

namespace romburn::test {

// ---- the program and its run

inline constexpr const char* kImageName = "rom.bin";

// The program with its command line read: the image name and, when given,
// the option word.
inline std::unique_ptr<Romburn> program_for(Platform& platform, RunObserver& observer, const char* option = nullptr) {
    auto program = std::make_unique<Romburn>(platform, observer);
    std::vector<const char*> argv{"romburn", kImageName};
    if (option != nullptr) argv.push_back(option);
    run_state(program).setInputPara(static_cast<std::int16_t>(argv.size()), argv.data());
    return program;
}

// The same for a machine that is its own observer (the simulated PC, the
// scripted platform).
template <typename Machine>
requires std::derived_from<Machine, Platform> && std::derived_from<Machine, RunObserver>
inline std::unique_ptr<Romburn> program_for(Machine& machine, const char* option = nullptr) {
    return program_for(machine, machine, option);
}

// Runs one procedure (or a few); returns the exit status when they ended the run.
template <typename Procedure>
std::optional<int> run_end(Procedure&& procedure) {
    try {
        procedure();
    } catch (const RunEnd& end) {
        return end.status;
    }
    return std::nullopt;
}

// ---- console text

inline const std::string kBanner = "Flash Rom write program Revision : '97 Apr.21\n";

// What the reset prints when the ATAPI signature does not come back.
inline const std::string kNoSignatureReport = "ERROR\nDiagnostics Error! Turn off the power and try again.\n";

// The header of the REQUEST SENSE dump at rows 3 to 5; the groups follow.
inline const std::string kSenseDumpHead =
    "\x1b[3;1H\x1b[K: Reqest Sense data is \n"
    "0001 0203 0405 0607 0809 0A0B 0C0D 0E0F 1011 1213 1415 1617 1819 1A1B 1C1D 1E1F\n"
    "\x1b[5;1H";

// The revision as the revision line shows it: right-aligned in five columns.
inline std::string revision_field(const std::string& revision) {
    return std::string(revision.size() < 5 ? 5 - revision.size() : 0, ' ') + revision;
}

// "Old " and the revision line of a drive reporting `revision`.
inline std::string old_revision_line(const std::string& revision) {
    return "Old F/W Version = " + revision_field(revision) + "\n";
}

// A run's console up to the image steps, and up to the flash write.
inline std::string console_to_calculating(const std::string& old_revision) {
    return kBanner + old_revision_line(old_revision) + "Calculating!\n";
}
inline std::string console_to_executing(const std::string& old_revision) {
    return console_to_calculating(old_revision) + "Executing!\n";
}

// What a completed update prints after "Executing!".
inline std::string completion_report(const std::string& new_revision) {
    return "Result F/W Version = " + revision_field(new_revision) + "\nFlash Rom Write complete!!\n\n\n";
}

// The whole console of an update from `old_revision` to `new_revision`.
inline std::string updated(const std::string& old_revision, const std::string& new_revision) {
    return console_to_executing(old_revision) + completion_report(new_revision);
}

// ---- parameterized cases

// Names a parameterized case after the `name` member of its parameter; a
// combination of cases after their names one after the other.
struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& case_info) const {
        return name_of(case_info.param);
    }

private:
    template <typename Case>
    static std::string name_of(const Case& c) {
        return c.name;
    }
    template <typename... Cases>
    static std::string name_of(const std::tuple<Cases...>& cases) {
        return std::apply([](const auto&... c) { return (std::string() + ... + std::string(c.name)); }, cases);
    }
};

// Prints a case by its name in failure messages; bring it in with
// `using test::PrintTo;` next to the case structs.
template <typename Case>
requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// ---- expected traces

// The parts one after the other.
inline std::vector<trace::Event> join(std::initializer_list<std::vector<trace::Event>> parts) {
    std::vector<trace::Event> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline trace::Event key_poll(bool pending) { return {trace::Kind::KbHit, 0, pending ? 1u : 0u}; }
inline trace::Event clock_reading(std::uint32_t seconds) { return {trace::Kind::Time, 0, seconds}; }

// Readings of the seconds clock in the trace, in order.
inline std::vector<std::uint32_t> clock_readings(const ScriptedPlatform& platform) {
    std::vector<std::uint32_t> readings;
    for (const auto& access : platform.trace) {
        if (access.kind == trace::Kind::Time) readings.push_back(access.value);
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

// ---- bounded waits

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
