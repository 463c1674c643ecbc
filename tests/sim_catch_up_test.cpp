// The simulated PC steps a channel's devices when that channel is accessed;
// a drive whose reset fell due while only the other channel, the keyboard or
// the clock were used still shows the reset done to anyone who looks at it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "device/ata.h"
#include "sim/sim_platform.h"

namespace romburn::sim {
namespace {

// Far longer than the drive's soft reset, in accesses of 1 us.
constexpr int kPastTheReset = 2'000;

struct Wait {
    const char* name;
    // Lets simulated time pass without touching the drive's channel.
    std::function<void(SimPlatform&)> pass_time;
};

void PrintTo(const Wait& c, std::ostream* out) { *out << c.name; }

class SimCatchUp : public ::testing::TestWithParam<Wait> {};

// SRST on the secondary channel, where the drive sits; the reset ends
// reset_ns after the bit clears.
std::uint32_t soft_reset_drive(SimPlatform& platform) {
    const std::uint32_t before = platform.drive().firmware_starts();
    platform._outp(ata::kSecondaryControl, ata::kControlSrst);
    platform._outp(ata::kSecondaryControl, 0x00);
    return before;
}

TEST_P(SimCatchUp, DriveShowsItsResetDoneWhenLookedAt) {
    SimPlatform platform;
    const std::uint32_t before = soft_reset_drive(platform);
    EXPECT_EQ(platform.drive().firmware_starts(), before);
    GetParam().pass_time(platform);
    EXPECT_EQ(platform.drive().firmware_starts(), before + 1);
}

TEST_P(SimCatchUp, ConstViewShowsItsResetDoneToo) {
    SimPlatform platform;
    const std::uint32_t before = soft_reset_drive(platform);
    GetParam().pass_time(platform);
    const SimPlatform& view = platform;
    EXPECT_EQ(view.drive().firmware_starts(), before + 1);
}

TEST_P(SimCatchUp, KeySourceHoldingTheDriveSeesItsResetDone) {
    SimPlatform platform;
    const AtapiDrive& drive = platform.drive();
    const std::uint32_t before = soft_reset_drive(platform);
    platform.set_key_source([&drive, before] { return drive.firmware_starts() > before; }, kRealKeyboardPollNs);
    GetParam().pass_time(platform);
    // The first ask, past the reset.
    EXPECT_TRUE(platform._kbhit());
}

INSTANTIATE_TEST_SUITE_P(
    Waits, SimCatchUp,
    ::testing::Values(Wait{"PrimaryChannelReads",
                           [](SimPlatform& platform) {
                               for (int k = 0; k < kPastTheReset; ++k) platform._inp(ata::kPrimaryBase + 7);
                           }},
                      Wait{"UndecodedPortReads",
                           [](SimPlatform& platform) {
                               for (int k = 0; k < kPastTheReset; ++k) platform._inp(0x80);
                           }},
                      Wait{"ClockRead", [](SimPlatform& platform) { platform.time(); }},
                      Wait{"Advance", [](SimPlatform& platform) { platform.advance(1'000'000); }}),
    [](const ::testing::TestParamInfo<Wait>& param) { return std::string(param.param.name); });

TEST(SimCatchUp, DriveHeldFromBeforeShowsItsResetDoneAfterAdvance) {
    SimPlatform platform;
    const AtapiDrive& drive = platform.drive();
    const std::uint32_t before = soft_reset_drive(platform);
    platform.advance(1'000'000);
    EXPECT_EQ(drive.firmware_starts(), before + 1);
}

TEST(SimCatchUp, StatusReadAfterTheResetShowsTheDriveReady) {
    SimPlatform platform;
    soft_reset_drive(platform);
    for (int k = 0; k < kPastTheReset; ++k) platform._inp(ata::kPrimaryBase + 7);
    // BSY clear, as on a drive that was stepped on every access.
    EXPECT_EQ(platform._inp(ata::kSecondaryBase + 7) & ata::kStatusBsy, 0);
}

}  // namespace
}  // namespace romburn::sim
