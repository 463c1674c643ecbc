// Device select through Drive/Head, and the interrupt mask through Device
// Control, for the device letter and channel that the option word picks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/ata.h"
#include "driver/romburn.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"
#include "support/scripted_platform.h"

namespace romburn::test {
namespace {

using ata::kSelectMaster;
using ata::kSelectSlave;
using test::PrintTo;

// A command line and the channel and Drive/Head byte that its option word must lead to.
struct SelectCase {
    const char* name;
    std::vector<const char*> argv;
    ata::Channel channel;
    std::uint8_t select;
};

// Parses the case's command line before each test, so the tests exercise the selection as the
// program itself derives it.
class DeviceSelect : public ::testing::TestWithParam<SelectCase> {
protected:
    void SetUp() override {
        const auto& argv = GetParam().argv;
        // std::nullopt means the command line was accepted. A fatal failure in SetUp keeps the
        // test body from running with an unset position.
        ASSERT_EQ(program->command_line(static_cast<int>(argv.size()), argv.data()), std::nullopt);
    }
    // Must be declared before program, whose initializer takes references to it; members are also
    // destroyed in reverse order, so the platform goes last.
    ScriptedPlatform platform;
    std::unique_ptr<Romburn> program = std::make_unique<Romburn>(platform, platform);
};

TEST_P(DeviceSelect, WritesOneDriveHeadByte) {
    const auto& c = GetParam();
    run_state(program).drive_sel();
    EXPECT_EQ(platform.trace, std::vector<trace::Event>{out8(c.channel.port(ata::kOffsetDriveHead), c.select)});
}

TEST_P(DeviceSelect, InterruptMaskFollowsASelect) {
    const auto& c = GetParam();
    run_state(program).intOutINH();
    EXPECT_EQ(platform.trace, (std::vector<trace::Event>{out8(c.channel.port(ata::kOffsetDriveHead), c.select),
                                                         out8(c.channel.control, ata::kControlMaskInterrupt)}));
}

// A missing device letter, as in /P, or one other than S, as in /SN, falls back to the master.
// /psn selects the slave although drive_sel() rejects a small s, so the letters are capitalized
// during parsing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSelect,
    ::testing::Values(SelectCase{"NoOption", {"romburn", "F.BIN"}, ata::kSecondary, kSelectMaster},
                      SelectCase{"SecondarySlave", {"romburn", "F.BIN", "/SS"}, ata::kSecondary, kSelectSlave},
                      SelectCase{"SecondaryMaster", {"romburn", "F.BIN", "/SM"}, ata::kSecondary, kSelectMaster},
                      SelectCase{"PrimarySlave", {"romburn", "F.BIN", "/PS"}, ata::kPrimary, kSelectSlave},
                      SelectCase{"PrimaryMaster", {"romburn", "F.BIN", "/PM"}, ata::kPrimary, kSelectMaster},
                      SelectCase{"ShortOptionIsMaster", {"romburn", "F.BIN", "/P"}, ata::kPrimary, kSelectMaster},
                      SelectCase{
                          "NAsDeviceLetterIsMaster", {"romburn", "F.BIN", "/SN"}, ata::kSecondary, kSelectMaster},
                      SelectCase{"LowerCaseSlave", {"romburn", "F.BIN", "/psn"}, ata::kPrimary, kSelectSlave}),
    CaseName());

TEST(DeviceLetter, OnlyCapitalSSelectsTheSlave) {
    struct Letter {
        char letter;
        std::uint8_t select;
    };
    const Letter letters[] = {{'S', kSelectSlave},
                              {'s', kSelectMaster},
                              {0, kSelectMaster},
                              {'M', kSelectMaster},
                              {'N', kSelectMaster},
                              {'P', kSelectMaster},
                              {static_cast<char>(0xD3), kSelectMaster}};
    const std::uint16_t drive_head = ata::kSecondary.port(ata::kOffsetDriveHead);
    for (const auto& [letter, select] : letters) {
        ScriptedPlatform platform;
        auto program = std::make_unique<Romburn>(platform, platform);
        run_state(program).drvsel_reg = drive_head;
        run_state(program).m_s_drv = letter;
        run_state(program).drive_sel();
        EXPECT_EQ(platform.trace, std::vector<trace::Event>{out8(drive_head, select)})
            << "device letter 0x" << std::hex << (static_cast<unsigned>(letter) & 0xFF);
    }
}

}  // namespace
}  // namespace romburn::test
