// The simulated PC steps every device on each access: a drive whose reset
// fell due while only the other channel, the keyboard or the clock were used
// shows the reset done to anyone who looks at it, a reference held from
// before the reset included.
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "device/ata.h"
#include "sim/sim_platform.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

using sim::AtapiDrive;
using sim::SimPlatform;

// Far longer than the drive's soft reset, in accesses of 1 us.
constexpr int kPastTheReset = 2'000;

struct Wait {
    const char* name;
    // Lets simulated time pass without touching the drive's channel.
    std::function<void(SimPlatform&)> pass_time;
};

using test::PrintTo;

class SimCatchUp : public ::testing::TestWithParam<Wait> {};

// SRST on the secondary channel, where the drive sits; the reset ends
// reset_ns after the bit clears, and BSY with it.
void soft_reset_drive(SimPlatform& platform) {
    platform._outp(ata::kSecondary.control, ata::kControlSrst);
    platform._outp(ata::kSecondary.control, 0x00);
}

bool busy(const AtapiDrive& drive) { return (drive.transport().status() & ata::kStatusBsy) != 0; }

TEST_P(SimCatchUp, DriveShowsItsResetDoneWhenLookedAt) {
    SimPlatform platform;
    soft_reset_drive(platform);
    EXPECT_TRUE(busy(platform.drive()));
    GetParam().pass_time(platform);
    EXPECT_FALSE(busy(platform.drive()));
}

TEST_P(SimCatchUp, ConstViewShowsItsResetDoneToo) {
    SimPlatform platform;
    soft_reset_drive(platform);
    GetParam().pass_time(platform);
    const SimPlatform& view = platform;
    EXPECT_FALSE(busy(view.drive()));
}

TEST_P(SimCatchUp, DriveHeldFromBeforeShowsItsResetDone) {
    SimPlatform platform;
    const AtapiDrive& drive = platform.drive();
    soft_reset_drive(platform);
    ASSERT_TRUE(busy(drive));
    GetParam().pass_time(platform);
    EXPECT_FALSE(busy(drive));
}

TEST_P(SimCatchUp, KeySourceHoldingTheDriveSeesItsResetDone) {
    SimPlatform platform;
    const AtapiDrive& drive = platform.drive();
    soft_reset_drive(platform);
    platform.set_key_source([&drive] { return !busy(drive); }, sim::kRealKeyboardPollNs);
    GetParam().pass_time(platform);
    // The first ask, past the reset.
    EXPECT_TRUE(platform._kbhit());
}

INSTANTIATE_TEST_SUITE_P(Waits, SimCatchUp,
                         ::testing::Values(Wait{"PrimaryChannelReads",
                                                [](SimPlatform& platform) {
                                                    for (int k = 0; k < kPastTheReset; ++k)
                                                        platform._inp(ata::kPrimary.port(ata::kOffsetStatusCommand));
                                                }},
                                           Wait{"UndecodedPortReads",
                                                [](SimPlatform& platform) {
                                                    for (int k = 0; k < kPastTheReset; ++k) platform._inp(0x80);
                                                }},
                                           Wait{"KeyPolls",
                                                [](SimPlatform& platform) {
                                                    for (int k = 0; k < kPastTheReset; ++k) platform._kbhit();
                                                }},
                                           Wait{"ClockRead", [](SimPlatform& platform) { platform.time(); }},
                                           Wait{"Advance", [](SimPlatform& platform) { platform.advance(1'000'000); }}),
                         CaseName());

TEST(SimCatchUp, DriveHeldFromBeforeShowsItsResetDoneAfterAdvance) {
    SimPlatform platform;
    const AtapiDrive& drive = platform.drive();
    soft_reset_drive(platform);
    platform.advance(1'000'000);
    EXPECT_FALSE(busy(drive));
}

TEST(SimCatchUp, StatusReadAfterTheResetShowsTheDriveReady) {
    SimPlatform platform;
    soft_reset_drive(platform);
    for (int k = 0; k < kPastTheReset; ++k) platform._inp(ata::kPrimary.port(ata::kOffsetStatusCommand));
    // BSY clear, as on a drive that was stepped on every access.
    EXPECT_EQ(platform._inp(ata::kSecondary.port(ata::kOffsetStatusCommand)) & ata::kStatusBsy, 0);
}

}  // namespace
}  // namespace romburn::test
