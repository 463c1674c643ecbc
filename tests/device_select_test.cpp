// Device select through Drive/Head, and the interrupt mask through Device
// Control, for the device letter and channel that the option word picks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/romburn.h"
#include "support/run_helpers.h"
#include "support/scripted_platform.h"

namespace romburn::test {
namespace {

using test::PrintTo;

struct SelectCase {
    const char* name;
    std::vector<const char*> argv;
    std::uint16_t drive_head;
    std::uint8_t select;
    std::uint16_t device_control;
};

class DeviceSelect : public ::testing::TestWithParam<SelectCase> {
protected:
    void SetUp() override {
        const auto& argv = GetParam().argv;
        ASSERT_EQ(program->command_line(static_cast<int>(argv.size()), argv.data()), std::nullopt);
    }
    ScriptedPlatform platform;
    std::unique_ptr<Romburn> program = std::make_unique<Romburn>(platform);
};

TEST_P(DeviceSelect, WritesOneDriveHeadByte) {
    const auto& c = GetParam();
    program->drive_sel();
    EXPECT_EQ(describe(platform.trace), describe(std::vector<PortAccess>{out8(c.drive_head, c.select)}));
}

TEST_P(DeviceSelect, InterruptMaskFollowsASelect) {
    const auto& c = GetParam();
    program->intOutINH();
    EXPECT_EQ(describe(platform.trace),
              describe({out8(c.drive_head, c.select), out8(c.device_control, 0x0A)}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSelect,
    ::testing::Values(SelectCase{"NoOption", {"romburn", "F.BIN"}, 0x176, 0xA0, 0x376},
                      SelectCase{"SecondarySlave", {"romburn", "F.BIN", "/SS"}, 0x176, 0xB0, 0x376},
                      SelectCase{"SecondaryMaster", {"romburn", "F.BIN", "/SM"}, 0x176, 0xA0, 0x376},
                      SelectCase{"PrimarySlave", {"romburn", "F.BIN", "/PS"}, 0x1F6, 0xB0, 0x3F6},
                      SelectCase{"PrimaryMaster", {"romburn", "F.BIN", "/PM"}, 0x1F6, 0xA0, 0x3F6},
                      SelectCase{"ShortOptionIsMaster", {"romburn", "F.BIN", "/P"}, 0x1F6, 0xA0, 0x3F6},
                      SelectCase{"NAsDeviceLetterIsMaster", {"romburn", "F.BIN", "/SN"}, 0x176, 0xA0, 0x376},
                      SelectCase{"LowerCaseSlave", {"romburn", "F.BIN", "/psn"}, 0x1F6, 0xB0, 0x3F6}),
    CaseName());

TEST(DeviceLetter, OnlyCapitalSSelectsTheSlave) {
    struct Letter {
        char letter;
        std::uint8_t select;
    };
    const Letter letters[] = {{'S', 0xB0}, {'s', 0xA0}, {0, 0xA0}, {'M', 0xA0}, {'N', 0xA0}, {'P', 0xA0},
                              {static_cast<char>(0xD3), 0xA0}};
    for (const auto& [letter, select] : letters) {
        ScriptedPlatform platform;
        auto program = std::make_unique<Romburn>(platform);
        program->drvsel_reg = 0x176;
        program->m_s_drv = letter;
        program->drive_sel();
        EXPECT_EQ(describe(platform.trace), describe(std::vector<PortAccess>{out8(0x176, select)}))
            << "device letter 0x" << std::hex << (static_cast<unsigned>(letter) & 0xFF);
    }
}

}  // namespace
}  // namespace romburn::test
