// The status waits and delays: the busy wait with its key abort, the DRQ wait
// with its key abort and clock bound, the error check after the flash-write
// packet, the short delay and the one-second delay. The channel is the
// secondary one, master device, unless a test says otherwise.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/ata.h"
#include "driver/romburn.h"
#include "support/registers.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"
#include "support/scripted_platform.h"

namespace romburn::test {
namespace {

using test::PrintTo;

using namespace secondary;  // the drive at its default position

class WaitFixture {
protected:
    WaitFixture() {
        const char* argv[] = {"romburn", "F.BIN"};
        run_state(program).setInputPara(2, argv);
    }
    ScriptedPlatform platform;
    std::unique_ptr<Romburn> program = std::make_unique<Romburn>(platform, platform);
};

// One pass of the busy wait: select, Status read, key poll.
std::vector<trace::Event> busy_pass(std::uint8_t status, bool key = false) {
    // The key poll closes the pass, after the Status read, so a key is seen even when that read
    // has already found BSY clear.
    return {out8(kDriveHead, ata::kSelectMaster), in8(kStatus, status), key_poll(key)};
}

// ---- busy wait

struct BusyCase {
    const char* name;
    std::vector<std::uint16_t> status;
    bool key_pending;
    std::optional<int> end;
    // The last Status byte after a normal end, or 0 when a key ended the program.
    std::uint8_t result;
    std::vector<trace::Event> trace;
};

class BusyWait : public WaitFixture, public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyWait, SelectsBeforeEveryPassAndEndsOnAKey) {
    const auto& c = GetParam();
    platform.script(kStatus, c.status);
    if (c.key_pending) platform.press_key_after(0);

    EXPECT_EQ(run_end([&] { run_state(program).busy_st_chk(); }), c.end);
    EXPECT_EQ(run_state(program).result, c.result);
    EXPECT_EQ(describe(platform.trace), describe(c.trace));
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(platform.diagnostics, "");
}

// 0xD8 still has bit 7 set and keeps the wait going, while 0x58 has it clear and ends it despite
// its other bits. In KeyEndsTheFirstPass the value 0x50 would have ended the wait, but the key
// poll of that pass comes before the return, so the result is 0x00.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusyWait,
    ::testing::Values(
        BusyCase{"ClearAtFirstReadNoSelectNoKeyPoll", {0x00}, false, std::nullopt, 0x00, {in8(kStatus, 0x00)}},
        BusyCase{"OnePass", {0x80, 0x50}, false, std::nullopt, 0x50, join({{in8(kStatus, 0x80)}, busy_pass(0x50)})},
        BusyCase{"ThreePassesOnlyBsyCounts",
                 {0x80, 0xD8, 0x80, 0x58},
                 false,
                 std::nullopt,
                 0x58,
                 join({{in8(kStatus, 0x80)}, busy_pass(0xD8), busy_pass(0x80), busy_pass(0x58)})},
        BusyCase{
            "KeyEndsTheFirstPass", {0x80, 0x50}, true, 0, 0x00, join({{in8(kStatus, 0x80)}, busy_pass(0x50, true)})},
        BusyCase{"KeyIsNotPolledWithoutAPass", {0x40}, true, std::nullopt, 0x40, {in8(kStatus, 0x40)}}),
    CaseName());

TEST(BusyWaitKey, StaysPendingUntilABusyWaitMakesAPass) {
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    RomburnTestView view = run_state(program);
    const char* argv[] = {"romburn", "F.BIN", "/PS"};
    view.setInputPara(3, argv);
    const std::uint16_t drive_head = ata::kPrimary.port(ata::kOffsetDriveHead);
    const std::uint16_t status = ata::kPrimary.port(ata::kOffsetStatusCommand);
    platform.script(status, {ata::kStatusReady, ata::kStatusReadySeek, ata::kStatusBusy, ata::kStatusReady});
    platform.press_key_after(0);

    EXPECT_EQ(run_end([&] { view.busy_st_chk(); }), std::nullopt);
    EXPECT_EQ(run_end([&] { view.busy_st_chk(); }), std::nullopt);
    EXPECT_EQ(run_end([&] { view.busy_st_chk(); }), 0);
    EXPECT_EQ(view.result, 0);
    EXPECT_EQ(describe(platform.trace), describe({in8(status, ata::kStatusReady), in8(status, ata::kStatusReadySeek),
                                                  in8(status, ata::kStatusBusy), out8(drive_head, ata::kSelectSlave),
                                                  in8(status, ata::kStatusReady), key_poll(true)}));
    EXPECT_EQ(platform.console, "");
}

// ---- DRQ wait

using DrqCase = BoundedWaitCase;

// Unlike the busy wait, this one has a time limit, so its cases also carry a clock script and say
// whether a note is expected.
class DrqWait : public WaitFixture, public ::testing::TestWithParam<DrqCase> {};

TEST_P(DrqWait, EndsOnDrqKeyOrTenClockTicks) {
    const auto& c = GetParam();
    platform.script(kStatus, c.status);
    apply_key_and_clock(platform, c);

    EXPECT_EQ(run_end([&] { run_state(program).DRQ_asrt_chk(); }), c.end);
    EXPECT_EQ(run_state(program).result, c.result);
    expect_note_after_ten_ticks(platform, c.note);
    // The wait reads Status only: no select, no other register.
    for (const auto& access : platform.ports())
        EXPECT_EQ(access, in8(kStatus, static_cast<std::uint8_t>(access.value)));
    if (!c.end) {
        // Every Status byte was read in order up to the first one with DRQ set.
        std::vector<trace::Event> expected;
        for (const auto value : c.status) expected.push_back(in8(kStatus, static_cast<std::uint8_t>(value)));
        EXPECT_EQ(describe(platform.ports()), describe(expected));
    }
}

// Gives times copies of value and then last, so repeated(0x50, 40, 0x58) holds 41 entries.
std::vector<std::uint16_t> repeated(std::uint16_t value, std::size_t times, std::uint16_t last) {
    std::vector<std::uint16_t> values(times, value);
    values.push_back(last);
    return values;
}

// DRQ is bit 3 (0x08). 0x88 ends the wait though BSY is set, and 0x48 ends it though a key is
// pending, so DRQ is tested before the key. A key and ten ticks without DRQ both end the program
// with 0 and a result of 0x00; the note tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrqWait,
    ::testing::Values(DrqCase{"BsyWithDrqEndsAtOnce", {0x88}, false, {}, 0, std::nullopt, 0x88, false},
                      DrqCase{"PollsUntilDrq", {0x80, 0x00, 0xD0, 0x50, 0x58}, false, {}, 0, std::nullopt, 0x58, false},
                      DrqCase{"PendingKeyDoesNotHideDrq", {0x48}, true, {}, 0, std::nullopt, 0x48, false},
                      DrqCase{"KeyEndsAWaitWithoutDrq", {0x50}, true, {100}, 1, 0, 0x00, false},
                      DrqCase{"NoDrqForTenTicks", {0x50}, false, {100}, 1, 0, 0x00, true},
                      DrqCase{"NineTicksAreNotEnough", repeated(0x50, 40, 0x58), false, nine_ticks_from(100), 0,
                              std::nullopt, 0x58, false}),
    CaseName());

// A clock stepped while the drive withholds DRQ: every change of the seconds
// reading, back or forward, is one tick, so the wait still ends after ten.
struct SteppedClockCase {
    const char* name;
    std::deque<std::uint32_t> clock;
    std::uint32_t clock_step;  // past the script, per reading (wraps: 0xFFFFFFFF steps back)
    std::vector<std::uint32_t> readings;
};

std::vector<std::uint32_t> ticks_from(std::uint32_t head, std::uint32_t first, std::uint32_t count,
                                      std::uint32_t step) {
    std::vector<std::uint32_t> readings{head};
    for (std::uint32_t k = 0; k < count; ++k) readings.push_back(first + k * step);
    return readings;
}

class DrqWaitSteppedClock : public WaitFixture, public ::testing::TestWithParam<SteppedClockCase> {};

TEST_P(DrqWaitSteppedClock, EndsAfterTenChangesOfTheReading) {
    const auto& c = GetParam();
    platform.script(kStatus, {ata::kStatusReadySeek});
    platform.clock = c.clock;
    platform.clock_step = c.clock_step;

    EXPECT_EQ(run_end([&] { run_state(program).DRQ_asrt_chk(); }), 0);
    EXPECT_EQ(clock_readings(platform), c.readings);
    EXPECT_EQ(platform.diagnostics, "The drive did not raise DRQ within 10 seconds; the run was stopped.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrqWaitSteppedClock,
    ::testing::Values(SteppedClockCase{"BackOnce", {100, 50}, 1, ticks_from(100, 50, 10, 1)},
                      SteppedClockCase{"ForwardOnce", {100, 5000}, 1, ticks_from(100, 5000, 10, 1)},
                      SteppedClockCase{"BackEveryReading", {100, 99}, 0xFFFFFFFF, ticks_from(100, 99, 10, 0xFFFFFFFF)}),
    CaseName());

// ---- error check

struct ErrorCase {
    const char* name;
    std::uint8_t error;
    const char* console;
};

// The expected console text is either the full warning or empty, so each case decides on bit 0
// alone.
class ErrorCheck : public WaitFixture, public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorCheck, ReadsErrorRegisterOnceAndWarnsOnBitZero) {
    const auto& c = GetParam();
    platform.script(kError, {c.error, 0x00});

    EXPECT_EQ(run_end([&] { run_state(program).err_st_chk(); }), std::nullopt);
    EXPECT_EQ(run_state(program).result, c.error);
    EXPECT_EQ(platform.console, c.console);
    EXPECT_EQ(describe(platform.trace), describe(std::vector<trace::Event>{in8(kError, c.error)}));
}

// 0x05 has bits 0 and 2 and warns, while 0x04 and 0x50 are nonzero but lack bit 0 and stay silent.
// A test for any nonzero error would fail these two.
INSTANTIATE_TEST_SUITE_P(Cases, ErrorCheck,
                         ::testing::Values(ErrorCase{"Bit0", 0x01, "Gee! Err! Please,retry! \n"},
                                           ErrorCase{"AllBits", 0xFF, "Gee! Err! Please,retry! \n"},
                                           ErrorCase{"AbortWithBit0", 0x05, "Gee! Err! Please,retry! \n"},
                                           ErrorCase{"Clear", 0x00, ""}, ErrorCase{"AbortOnly", 0x04, ""},
                                           ErrorCase{"Bits4And6", 0x50, ""}),
                         CaseName());

// ---- short delay

TEST(ShortDelay, MakesExactly1787PassesEachTimeAndTouchesNothing) {
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    RomburnTestView view = run_state(program);
    view.loop_timer();
    EXPECT_EQ(view.short_delay_passes, 1787u);
    EXPECT_EQ(view.tmconst, 1787);
    view.loop_timer();
    EXPECT_EQ(view.short_delay_passes, 2u * 1787u);
    EXPECT_EQ(describe(platform.trace), "");
}

// ---- one-second delay

struct SecondCase {
    const char* name;
    std::deque<std::uint32_t> clock;
    // Counts the starting reading too: 41, 41, 41, 42 makes 4.
    std::size_t readings;  // clock readings until the delay ends
};

class OneSecondDelay : public ::testing::TestWithParam<SecondCase> {};

TEST_P(OneSecondDelay, EndsWhenTheReadingDiffersFromTheStart) {
    const auto& c = GetParam();
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    platform.clock = c.clock;
    platform.clock_step = 1;  // past the script the clock keeps ticking, so no case can hang

    run_state(program).loop_timer1();

    std::vector<std::uint32_t> expected(c.clock.begin(), c.clock.begin() + static_cast<long>(c.readings));
    EXPECT_EQ(clock_readings(platform), expected);
    // Neither a port nor the keyboard.
    EXPECT_EQ(platform.trace.size(), c.readings);
}

// The delay ends on any difference, not on a larger reading: 1000 to 990 and the wrap from
// 0xFFFFFFFF to 0 both end it, where a greater-than test would wait on. It can also be much
// shorter than a second, as when the start is read just before the tick from 41 to 42.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneSecondDelay,
    ::testing::Values(SecondCase{"NextTick", {41, 41, 41, 42}, 4}, SecondCase{"StartedJustBeforeTheTick", {41, 42}, 2},
                      SecondCase{"CarryIntoTheUpperHalf", {0x0000FFFF, 0x0000FFFF, 0x00010000}, 3},
                      SecondCase{"StartedAtTheLastSecond", {0xFFFFFFFF, 0xFFFFFFFF, 0x00000000}, 3},
                      SecondCase{"ClockSteppedBack", {1000, 1000, 990, 991}, 3},
                      SecondCase{"ClockSteppedForward", {1000, 5000, 5001}, 2}),
    CaseName());

}  // namespace
}  // namespace romburn::test
