// romburn-sim's environment values in any case, as the program's own option
// word is read: the layout, the drive's position and the fault name.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sim_program/sim_config.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

using test::PrintTo;

struct CaseOfValues {
    const char* name;
    // Holds only the variables that are set; the lookup below returns nullptr for the rest, as for
    // an unset variable, and the default must then apply.
    std::map<std::string, std::string> env;
    image::Layout layout;
    sim::Position at;
    sim::Fault fault;
};

class SimConfigAnyCase : public ::testing::TestWithParam<CaseOfValues> {};

TEST_P(SimConfigAnyCase, ReadsTheValue) {
    const auto& c = GetParam();
    // The pointers handed out point into the parameter's own map, which outlives the call.
    const auto read = sim::read_sim_config([&c](const char* name) -> const char* {
        const auto found = c.env.find(name);
        return found == c.env.end() ? nullptr : found->second.c_str();
    });
    // A refusal has to stop the test here, since taking a SimConfig out of a result that holds the
    // error string would throw; the message is fetched only when the assertion fails.
    ASSERT_TRUE(std::holds_alternative<sim::SimConfig>(read)) << std::get<std::string>(read);
    const auto& config = std::get<sim::SimConfig>(read);
    EXPECT_EQ(config.layout, c.layout);
    EXPECT_EQ(config.drive_at, c.at);
    EXPECT_EQ(config.fault, c.fault);
}

// LowerStd sets no fault and so expects Fault::None. In UpperCase even the x of STATUS-0X00 is
// upper case, and the value still has to match status-0x00.
INSTANTIATE_TEST_SUITE_P(
    Values, SimConfigAnyCase,
    ::testing::Values(CaseOfValues{"LowerCase",
                                   {{sim::kEnvLayout, "n"}, {sim::kEnvAt, "pm"}, {sim::kEnvFault, "write-fails"}},
                                   image::Layout::N,
                                   sim::Position::PrimaryMaster,
                                   sim::Fault::WriteFails},
                      CaseOfValues{"LowerStd",
                                   {{sim::kEnvLayout, "std"}, {sim::kEnvAt, "ss"}},
                                   image::Layout::Standard,
                                   sim::Position::SecondarySlave,
                                   sim::Fault::None},
                      CaseOfValues{"MixedCase",
                                   {{sim::kEnvLayout, "Std"}, {sim::kEnvAt, "pS"}, {sim::kEnvFault, "Over-Ask"}},
                                   image::Layout::Standard,
                                   sim::Position::PrimarySlave,
                                   sim::Fault::OverAsk},
                      CaseOfValues{"UpperCase",
                                   {{sim::kEnvLayout, "STD"}, {sim::kEnvAt, "SM"}, {sim::kEnvFault, "STATUS-0X00"}},
                                   image::Layout::Standard,
                                   sim::Position::SecondaryMaster,
                                   sim::Fault::Status00}),
    CaseName{});

// Accepting any case must not change what the message quotes: xm appears as it was given, not as
// XM. The other variables stay unset, so the refusal can only come from this one.
TEST(SimConfigUnknownValue, IsRefusedAsGiven) {
    const auto read = sim::read_sim_config(
        [](const char* name) -> const char* { return std::string(name) == sim::kEnvAt ? "xm" : nullptr; });
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_EQ(std::get<std::string>(read), "ROMBURN_SIM_AT=xm: use PM, PS, SM or SS");
}

}  // namespace
}  // namespace romburn::test
