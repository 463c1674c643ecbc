// ROMBURN_FORCE_CHANNEL: the values that mean yes (1, yes, true, on, in any
// case), no override when unset or empty, and a refusal of every other
// value before the first port access, whether or not a driver holds the
// channel, because a misread value would decide whether a held channel is
// driven.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "channel/channel_check.h"
#include "image_builder.h"
#include "support/image_dir.h"
#include "support/hw_program.h"
#include "support/run_helpers.h"
#include "support/run_program.h"

namespace romburn::test {
namespace {

using test::PrintTo;

// The secondary channel free (QEMU's pc machine without an ATA driver) and
// held by ata_piix.
constexpr const char* kFree =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0170-0177 : 0000:00:01.1\n"
    "  0376-0376 : 0000:00:01.1\n";
constexpr const char* kHeld =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0170-0177 : 0000:00:01.1\n"
    "    0170-0177 : ata_piix\n"
    "  0376-0376 : 0000:00:01.1\n"
    "    0376-0376 : ata_piix\n";

enum class Reading { Yes, No, Refused };

struct ForceValue {
    const char* name;
    const char* value;  // nullptr: unset
    Reading reading;
};

class ForceChannelValues : public ::testing::TestWithParam<ForceValue> {};

TEST_P(ForceChannelValues, OnAHeldAndOnAFreeChannel) {
    const auto& c = GetParam();
    const auto held = hw::check_channel(std::string(kHeld), ata::kSecondary, c.value);
    const auto free = hw::check_channel(std::string(kFree), ata::kSecondary, c.value);
    switch (c.reading) {
    case Reading::Yes:
        EXPECT_FALSE(held.refused);
        EXPECT_NE(held.message.find("warning"), std::string::npos) << held.message;
        EXPECT_FALSE(free.refused);
        EXPECT_EQ(free.message, "");
        break;
    case Reading::No:
        EXPECT_TRUE(held.refused);
        EXPECT_NE(held.message.find("ata_piix"), std::string::npos) << held.message;
        EXPECT_FALSE(free.refused);
        EXPECT_EQ(free.message, "");
        break;
    case Reading::Refused:
        for (const auto& verdict : {held, free}) {
            EXPECT_TRUE(verdict.refused);
            EXPECT_TRUE(is_one_line_note(verdict.message)) << verdict.message;
            EXPECT_NE(verdict.message.find(std::string("ROMBURN_FORCE_CHANNEL=") + c.value +
                                           " is not one of 1, yes, true, on"),
                      std::string::npos)
                << verdict.message;
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ForceChannelValues,
    ::testing::Values(ForceValue{"One", "1", Reading::Yes}, ForceValue{"Yes", "yes", Reading::Yes},
                      ForceValue{"YesUpper", "YES", Reading::Yes}, ForceValue{"True", "True", Reading::Yes},
                      ForceValue{"On", "on", Reading::Yes}, ForceValue{"Unset", nullptr, Reading::No},
                      ForceValue{"Empty", "", Reading::No}, ForceValue{"Zero", "0", Reading::Refused},
                      ForceValue{"No", "no", Reading::Refused}, ForceValue{"Y", "y", Reading::Refused},
                      ForceValue{"Two", "2", Reading::Refused}, ForceValue{"OneWithBlank", " 1", Reading::Refused},
                      ForceValue{"Typo", "ture", Reading::Refused}),
    CaseName{});

TEST(ForceChannelWithoutIoports, IsDrivenOnlyOnAYesValue) {
    EXPECT_FALSE(hw::check_channel(std::nullopt, ata::kSecondary, "On").refused);
    EXPECT_TRUE(hw::check_channel(std::nullopt, ata::kSecondary, nullptr).refused);
    const auto refused = hw::check_channel(std::nullopt, ata::kSecondary, "maybe");
    EXPECT_TRUE(refused.refused);
    EXPECT_NE(refused.message.find("ROMBURN_FORCE_CHANNEL=maybe"), std::string::npos) << refused.message;
}

// The executable refuses the value on any machine, before it asks for the
// ports: in its build without port access, an ioperm, IN or OUT would have
// aborted it.
TEST(ForceChannelExecutable, RefusesAnUnreadableValueBeforeAnyPortAccess) {
    ImageDir dir;
    dir.write("IMAGE.BIN", tools::build_image(65536, image::Layout::Standard, image::ImageFields{}));
    const auto outcome =
        run_romburn(RomburnBuild::NoPorts, {{"IMAGE.BIN"}, dir.path(), {{"ROMBURN_FORCE_CHANNEL", "0"}}, ""});
    ASSERT_TRUE(outcome.exited) << "ended by signal " << -outcome.status;
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(is_one_line_note(outcome.err)) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("romburn: refused: ROMBURN_FORCE_CHANNEL=0 is not one of", 0), 0u) << outcome.err;
}

}  // namespace
}  // namespace romburn::test
