// The outside keyboard asked at most once a simulated millisecond, as
// romburn-sim asks the real one: a key pressed there still ends a wait within
// a millisecond of the simulated clock and stays pending once seen, and a run
// without a key moves the same port traffic as with a keyboard asked on every
// poll.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/romburn.h"
#include "image/layout.h"
#include "image_builder.h"
#include "sim/sim_platform.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

using namespace romburn::sim;

constexpr int kUpdateComplete = 64;
constexpr int kEndedByKey = 0;
// One pass of a busy wait: a few port accesses and a key poll, 1 us each.
constexpr std::uint64_t kOneWaitPassNs = 10'000;
// Far more port accesses than a whole update makes.
constexpr std::size_t kBackstopAccesses = 20'000'000;

// Calls of the keyboard outside the simulation and what it answers.
struct CountingKeyboard {
    std::uint32_t calls = 0;
    bool key = false;
    std::function<bool()> source() {
        return [this] {
            ++calls;
            return key;
        };
    }
};

TEST(SimThrottledKeyboard, AskedOnTheFirstPollThenOnceASimulatedMillisecond) {
    SimPlatform platform;
    CountingKeyboard keyboard;
    platform.set_key_source(keyboard.source(), kRealKeyboardPollNs);
    EXPECT_FALSE(platform._kbhit());
    EXPECT_EQ(keyboard.calls, 1u);
    const std::uint64_t first_ask_ns = platform.now_ns();
    while (platform.now_ns() - first_ask_ns < 10 * kRealKeyboardPollNs) EXPECT_FALSE(platform._kbhit());
    const std::uint64_t elapsed_ms = (platform.now_ns() - first_ask_ns) / kRealKeyboardPollNs;
    EXPECT_GE(keyboard.calls, elapsed_ms);
    EXPECT_LE(keyboard.calls, elapsed_ms + 1);
}

TEST(SimThrottledKeyboard, KeySeenWithinAMillisecondAndStaysPending) {
    SimPlatform platform;
    CountingKeyboard keyboard;
    platform.set_key_source(keyboard.source(), kRealKeyboardPollNs);
    for (int poll = 0; poll < 2500; ++poll) ASSERT_FALSE(platform._kbhit());
    keyboard.key = true;
    const std::uint64_t pressed_ns = platform.now_ns();
    while (!platform._kbhit()) ASSERT_LE(platform.now_ns() - pressed_ns, kRealKeyboardPollNs + kOneWaitPassNs);
    const std::uint32_t calls_when_seen = keyboard.calls;
    keyboard.key = false;
    for (int poll = 0; poll < 2500; ++poll) EXPECT_TRUE(platform._kbhit());
    EXPECT_EQ(keyboard.calls, calls_when_seen);
}

TEST(SimThrottledKeyboard, SettingASourceAgainStartsAfresh) {
    SimPlatform platform;
    CountingKeyboard first;
    first.key = true;
    platform.set_key_source(first.source(), kRealKeyboardPollNs);
    EXPECT_TRUE(platform._kbhit());
    CountingKeyboard second;
    platform.set_key_source(second.source(), kRealKeyboardPollNs);
    EXPECT_FALSE(platform._kbhit());
    EXPECT_EQ(second.calls, 1u);
}

// The throttle's boundary: a poll less than one simulated millisecond after
// the last ask sees no new key without asking; a poll exactly one millisecond
// after it asks again.
struct ThrottleBoundary {
    const char* name;
    std::uint64_t after_ns;  // simulated time from the first ask to the next poll
    std::uint32_t calls;     // asks of the outside keyboard after both polls
};
using test::PrintTo;

class SimThrottleBoundary : public ::testing::TestWithParam<ThrottleBoundary> {};

TEST_P(SimThrottleBoundary, AsksAgainExactlyOneMillisecondAfterTheLastAsk) {
    const auto& c = GetParam();
    SimSetup setup;
    SimPlatform platform(setup);
    CountingKeyboard keyboard;
    platform.set_key_source(keyboard.source(), kRealKeyboardPollNs);
    EXPECT_FALSE(platform._kbhit());
    ASSERT_EQ(keyboard.calls, 1u);
    const std::uint64_t first_ask_ns = platform.now_ns();
    // The poll itself moves the clock by one key poll's cost.
    platform.advance(c.after_ns - setup.timing.kbhit_ns);
    EXPECT_FALSE(platform._kbhit());
    ASSERT_EQ(platform.now_ns() - first_ask_ns, c.after_ns);
    EXPECT_EQ(keyboard.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Polls, SimThrottleBoundary,
                         ::testing::Values(ThrottleBoundary{"OneNanosecondEarly", kRealKeyboardPollNs - 1, 1},
                                           ThrottleBoundary{"ExactlyOneMillisecond", kRealKeyboardPollNs, 2},
                                           ThrottleBoundary{"OneNanosecondLate", kRealKeyboardPollNs + 1, 2}),
                         CaseName());

// A whole run of the updater on NEW.BIN, a 64 KB image, in the current
// directory; the drive holds an older one.
class KeyPollRun {
public:
    explicit KeyPollRun(Fault fault) : platform_(setup_for(fault)) {}

    SimPlatform& platform() { return platform_; }

    int run() {
        Romburn romburn(platform_, platform_);
        const char* argv[] = {"romburn", "NEW.BIN"};
        return romburn.run(2, argv);
    }

    static std::vector<std::uint8_t> new_image() {
        image::ImageFields fields;
        fields.version = {'2', '.', '2', '2'};
        return tools::build_image(image::kImage64K, image::Layout::Standard, fields, 9);
    }

private:
    static SimSetup setup_for(Fault fault) {
        image::ImageFields old_fields;
        old_fields.version = {'1', '.', '1', '1'};
        SimSetup setup;
        setup.drive.fault = fault;
        setup.drive.rom = tools::build_image(image::kImage64K, image::Layout::Standard, old_fields, 5);
        return setup;
    }

    SimPlatform platform_;
};

struct KeyInWait {
    const char* name;
    Fault fault;
    // The drive has reached the wait that only a key ends.
    bool (*in_wait)(const AtapiDrive&);
    bool programmed;
};

class SimThrottledKeyInWait : public ::testing::TestWithParam<KeyInWait> {};

TEST_P(SimThrottledKeyInWait, KeyPressedDuringTheWaitEndsItWithinAMillisecond) {
    const KeyInWait& c = GetParam();
    romburn::test::ImageDir dir;
    dir.write("NEW.BIN", KeyPollRun::new_image());
    KeyPollRun run(c.fault);
    SimPlatform& platform = run.platform();
    // The key goes down 5 ms of simulated time after the keyboard first finds
    // the drive in the wait, between two of the keyboard's asks.
    constexpr std::uint64_t kPressAfterNs = 5 * kRealKeyboardPollNs + kRealKeyboardPollNs / 3;
    std::optional<std::uint64_t> pressed_ns;
    std::uint32_t calls = 0;
    platform.set_key_source(
        [&] {
            ++calls;
            if (!pressed_ns && c.in_wait(platform.drive())) pressed_ns = platform.now_ns() + kPressAfterNs;
            return pressed_ns && platform.now_ns() >= *pressed_ns;
        },
        kRealKeyboardPollNs);
    // A keyboard that is never asked must fail the test, not hold it in the wait.
    platform.press_key_at(kBackstopAccesses);

    EXPECT_EQ(run.run(), kEndedByKey) << platform.console();
    ASSERT_TRUE(pressed_ns.has_value());
    EXPECT_GE(platform.now_ns(), *pressed_ns);
    EXPECT_LE(platform.now_ns() - *pressed_ns, kRealKeyboardPollNs + kOneWaitPassNs);
    EXPECT_LE(calls, platform.now_ns() / kRealKeyboardPollNs + 1);
    EXPECT_NE(platform.console().find("Executing!\n"), std::string::npos) << platform.console();
    EXPECT_EQ(platform.drive().flash_programmed(), c.programmed);
}

bool flash_packet_sent(const AtapiDrive& drive) { return drive.flash_write_packets() > 0; }
bool flash_programmed(const AtapiDrive& drive) { return drive.flash_programmed(); }

INSTANTIATE_TEST_SUITE_P(
    Waits, SimThrottledKeyInWait,
    ::testing::Values(KeyInWait{"BusyAfterFlashPacket", Fault::BusyAfterPacket, flash_packet_sent, false},
                      KeyInWait{"NoSignatureAfterRestart", Fault::NoRestartSignature, flash_programmed, true}),
    CaseName());

// The same run with the keyboard asked on every poll and once a millisecond.
struct BothWays {
    const char* name;
    bool key;
    int status;
};

class SimThrottledKeyboardTraffic : public ::testing::TestWithParam<BothWays> {};

TEST_P(SimThrottledKeyboardTraffic, SamePortTrafficAsAKeyboardAskedOnEveryPoll) {
    const BothWays& c = GetParam();
    romburn::test::ImageDir dir;
    const std::vector<std::uint8_t> image = KeyPollRun::new_image();
    dir.write("NEW.BIN", image);
    KeyPollRun every_poll(Fault::None);
    CountingKeyboard every_poll_keyboard;
    every_poll_keyboard.key = c.key;
    every_poll.platform().set_key_source(every_poll_keyboard.source());
    EXPECT_EQ(every_poll.run(), c.status) << every_poll.platform().console();

    KeyPollRun throttled(Fault::None);
    CountingKeyboard throttled_keyboard;
    throttled_keyboard.key = c.key;
    throttled.platform().set_key_source(throttled_keyboard.source(), kRealKeyboardPollNs);
    EXPECT_EQ(throttled.run(), c.status) << throttled.platform().console();

    EXPECT_TRUE(throttled.platform().trace() == every_poll.platform().trace());
    EXPECT_EQ(throttled.platform().console(), every_poll.platform().console());
    EXPECT_EQ(throttled.platform().drive().flash(), every_poll.platform().drive().flash());
    EXPECT_LE(throttled_keyboard.calls, throttled.platform().now_ns() / kRealKeyboardPollNs + 1);
    if (c.status == kUpdateComplete) {
        EXPECT_EQ(throttled.platform().drive().flash(), image);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, SimThrottledKeyboardTraffic,
                         ::testing::Values(BothWays{"NoKey", false, kUpdateComplete},
                                           BothWays{"KeyWaitingFromTheStart", true, kEndedByKey}),
                         CaseName());

}  // namespace
}  // namespace romburn::test
