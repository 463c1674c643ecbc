// The verdict on the drive's firmware after a run, decided once from the
// final status, the image blocks the drive took, its sense key and the
// revision after the restart: romburn's completion note and the boot
// medium's result both say it.
#include <string>

#include <gtest/gtest.h>

#include "driver/romburn.h"
#include "flash/firmware_verdict.h"

namespace romburn::test {
namespace {

constexpr std::uint8_t kHardwareError = 0x04;
constexpr std::uint8_t kNotReady = 0x02;

struct VerdictCase {
    const char* name;
    int status;
    bool packet_sent;
    std::uint16_t blocks_taken;
    bool sense_read;
    std::uint8_t sense_key;
    const char* revision_after;
    FirmwareVerdict verdict;
};

class FirmwareVerdictTable : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(FirmwareVerdictTable, FromWhatTheDriveShowed) {
    const VerdictCase& c = GetParam();
    RunOutcome outcome;
    outcome.status = c.status;
    outcome.flash_write_sent = c.packet_sent;
    outcome.blocks_taken = c.blocks_taken;
    outcome.blocks = 16;
    outcome.sense_read = c.sense_read;
    outcome.sense_key = c.sense_key;
    outcome.revision_after = c.revision_after;
    outcome.image_version = {'3', '.', '0', '0'};
    EXPECT_EQ(decide_firmware(outcome), c.verdict);
}

using V = FirmwareVerdict;

INSTANTIATE_TEST_SUITE_P(
    Runs, FirmwareVerdictTable,
    ::testing::Values(
        VerdictCase{"Updated64", 64, true, 16, false, 0, "3.00", V::Updated},
        VerdictCase{"Restarted64WithOtherVersion", 64, true, 16, false, 0, "2.5+", V::Unknown},
        VerdictCase{"Restarted64WithACutRevision", 64, true, 16, false, 0, "3.0", V::Unknown},
        // QEMU's drive: ILLEGAL REQUEST at once, no block asked for.
        VerdictCase{"Refused65IllegalRequest", 65, true, 0, true, kSenseKeyIllegalRequest, "", V::Unchanged},
        VerdictCase{"Refused81IllegalRequest", 81, true, 0, true, kSenseKeyIllegalRequest, "", V::Unchanged},
        VerdictCase{"Refused65WithoutSense", 65, true, 0, false, 0, "", V::Unknown},
        VerdictCase{"NoBlock65HardwareError", 65, true, 0, true, kHardwareError, "", V::Unknown},
        VerdictCase{"OneBlockThenIllegalRequest", 65, true, 1, true, kSenseKeyIllegalRequest, "", V::Unknown},
        VerdictCase{"AllBlocksThenHardwareError", 65, true, 16, true, kHardwareError, "", V::Unknown},
        VerdictCase{"AllBlocksThen81NotReady", 81, true, 16, true, kNotReady, "", V::Unknown},
        VerdictCase{"NeitherStatus255", 255, true, 16, false, 0, "", V::Unknown},
        VerdictCase{"NoDrive238", 238, false, 0, false, 0, "", V::Unchanged},
        VerdictCase{"RefusedBeforeThePorts0", 0, false, 0, false, 0, "", V::Unchanged},
        VerdictCase{"KeyAfterThePacket0", 0, true, 3, false, 0, "", V::Unknown},
        VerdictCase{"KeyAfterThePacketNoBlock0", 0, true, 0, false, 0, "", V::Unknown}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(FirmwareVerdictWords, TheSerialConsolesWords) {
    EXPECT_STREQ(verdict_word(FirmwareVerdict::Unchanged), "unchanged");
    EXPECT_STREQ(verdict_word(FirmwareVerdict::Updated), "updated");
    EXPECT_STREQ(verdict_word(FirmwareVerdict::Unknown), "unknown");
}

}  // namespace
}  // namespace romburn::test
