// The ATAPI soft reset with its signature check, and the wait for the
// signature of a drive that restarts by itself.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/romburn.h"
#include "support/run_helpers.h"
#include "support/scripted_platform.h"

namespace romburn::test {
namespace {

using test::PrintTo;

struct Channel {
    const char* name;
    std::vector<const char*> argv;
    ChannelPorts ports;
    std::uint8_t select;
};

const Channel kChannels[] = {
    {"SecondaryMaster", {"romburn", "F.BIN"}, kSecondary, 0xA0},
    {"PrimarySlave", {"romburn", "F.BIN", "/PS"}, kPrimary, 0xB0},
};

std::unique_ptr<Romburn> program_on(ScriptedPlatform& platform, const Channel& channel) {
    auto program = std::make_unique<Romburn>(platform);
    const auto& argv = channel.argv;
    program->setInputPara(static_cast<std::int16_t>(argv.size()), argv.data());
    return program;
}

// ---- power_off_chk

class ResetPasses : public ::testing::TestWithParam<Channel> {};

TEST_P(ResetPasses, ResetSignatureAndBusyWaitInOrder) {
    const auto& ch = GetParam();
    const auto& p = ch.ports;
    ScriptedPlatform platform;
    auto program = program_on(platform, ch);
    platform.script(p.byte_count_high, {0xEB});
    platform.script(p.byte_count_low, {0x14});
    platform.script(p.status_command, {0x80, 0x50});
    platform.clock = {7, 7, 8};

    EXPECT_EQ(run_end([&] { program->power_off_chk(); }), std::nullopt);

    const std::vector<PortAccess> expected{
        out8(p.drive_head, ch.select),
        out8(p.byte_count_high, 0x00),
        out8(p.byte_count_low, 0x00),
        out8(p.status_command, 0x08),
        // the one-second delay: no port, no Status read
        clock_reading(7),
        clock_reading(7),
        clock_reading(8),
        out8(p.drive_head, ch.select),
        in8(p.byte_count_high, 0xEB),
        in8(p.byte_count_low, 0x14),
        out8(p.drive_head, ch.select),
        // the busy wait: first read, then one pass
        in8(p.status_command, 0x80),
        out8(p.drive_head, ch.select),
        in8(p.status_command, 0x50),
        key_poll(false),
    };
    EXPECT_EQ(describe(platform.trace), describe(expected));
    EXPECT_EQ(program->result, 0x50);
    EXPECT_EQ(platform.console, "");
}

INSTANTIATE_TEST_SUITE_P(Channels, ResetPasses, ::testing::ValuesIn(kChannels),
                         CaseName());

struct BadSignature {
    const char* name;
    std::uint8_t high, low;
};

class ResetFails : public ::testing::TestWithParam<std::tuple<Channel, BadSignature>> {};

TEST_P(ResetFails, PrintsDiagnosticsErrorAndEndsWith238) {
    const auto& [ch, sig] = GetParam();
    const auto& p = ch.ports;
    ScriptedPlatform platform;
    auto program = program_on(platform, ch);
    platform.script(p.byte_count_high, {sig.high});
    platform.script(p.byte_count_low, {sig.low});
    platform.clock = {0};
    platform.clock_step = 1;

    EXPECT_EQ(run_end([&] { program->power_off_chk(); }), 238);

    EXPECT_EQ(platform.console, kNoSignatureReport);
    EXPECT_EQ(program->result, 0xEE);
    // Nothing after the two signature reads.
    const std::vector<PortAccess> expected{
        out8(p.drive_head, ch.select),     out8(p.byte_count_high, 0x00), out8(p.byte_count_low, 0x00),
        out8(p.status_command, 0x08),      out8(p.drive_head, ch.select), in8(p.byte_count_high, sig.high),
        in8(p.byte_count_low, sig.low),
    };
    EXPECT_EQ(describe(platform.ports()), describe(expected));
    EXPECT_EQ(platform.trace.back(), in8(p.byte_count_low, sig.low));
}

INSTANTIATE_TEST_SUITE_P(Cases, ResetFails,
                         ::testing::Combine(::testing::ValuesIn(kChannels),
                                            ::testing::Values(BadSignature{"HalvesSwapped", 0x14, 0xEB},
                                                              BadSignature{"ResetIgnored", 0x00, 0x00},
                                                              BadSignature{"HighOnly", 0xEB, 0x00},
                                                              BadSignature{"EmptyPosition", 0xFF, 0xFF})),
                         CaseName());

TEST(ResetKey, PendingKeyEndsTheBusyWaitAfterTheSignature) {
    ScriptedPlatform platform;
    auto program = program_on(platform, kChannels[0]);
    platform.script(0x175, {0xEB});
    platform.script(0x174, {0x14});
    platform.script(0x177, {0x80});
    platform.clock = {0};
    platform.clock_step = 1;
    platform.press_key_after(0);

    EXPECT_EQ(run_end([&] { program->power_off_chk(); }), 0);
    EXPECT_EQ(program->result, 0);
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(platform.trace.back(), key_poll(true));
}

// ---- wait_resetEnd (secondary channel, master device)

constexpr ChannelPorts kS = kSecondary;

// One pass of a restart poll: read the register, short delay, select, busy
// wait that finds BSY clear, key poll.
std::vector<PortAccess> restart_pass(std::uint16_t port, std::uint8_t value, bool key = false) {
    return {in8(port, value), out8(kS.drive_head, 0xA0), in8(kS.status_command, 0x00), key_poll(key)};
}

std::vector<PortAccess> restart_start() {
    return {out8(kS.drive_head, 0xA0), in8(kS.status_command, 0x00), clock_reading(1),
            clock_reading(2),          clock_reading(3),             clock_reading(4)};
}

struct RestartCase {
    const char* name;
    std::vector<std::uint16_t> low, high;
    bool key_pending;
    std::optional<int> end;
    std::uint32_t short_delays;
    std::vector<PortAccess> trace;
};

class RestartWait : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartWait, PollsLowThenHighUntilTheSignature) {
    const auto& c = GetParam();
    ScriptedPlatform platform;
    auto program = program_on(platform, kChannels[0]);
    platform.script(kS.byte_count_low, c.low);
    platform.script(kS.byte_count_high, c.high);
    platform.script(kS.status_command, {0x00});
    platform.clock = {1};
    platform.clock_step = 1;
    if (c.key_pending) platform.press_key_after(0);

    EXPECT_EQ(run_end([&] { program->wait_resetEnd(); }), c.end);
    EXPECT_EQ(describe(platform.trace), describe(c.trace));
    EXPECT_EQ(program->short_delay_passes, c.short_delays * 1787u);
    EXPECT_EQ(platform.console, "");
    if (c.end) {
        EXPECT_EQ(program->result, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestartWait,
    ::testing::Values(
        RestartCase{"SignatureAlreadyBack",
                    {0x14},
                    {0xEB},
                    false,
                    std::nullopt,
                    0,
                    join({restart_start(),
                          {out8(kS.drive_head, 0xA0), in8(kS.byte_count_low, 0x14), out8(kS.drive_head, 0xA0),
                           in8(kS.byte_count_high, 0xEB)}})},
        RestartCase{"LowComesInTheSecondPass",
                    {0x00, 0x00, 0x14, 0x99},
                    {0xEB},
                    false,
                    std::nullopt,
                    2,
                    join({restart_start(),
                          {out8(kS.drive_head, 0xA0), in8(kS.byte_count_low, 0x00)},
                          restart_pass(kS.byte_count_low, 0x00),
                          restart_pass(kS.byte_count_low, 0x14),
                          {out8(kS.drive_head, 0xA0), in8(kS.byte_count_high, 0xEB)}})},
        RestartCase{"HighPolledOnlyAfterLow",
                    {0x14, 0x00},
                    {0x00, 0x12, 0xEB},
                    false,
                    std::nullopt,
                    2,
                    join({restart_start(),
                          {out8(kS.drive_head, 0xA0), in8(kS.byte_count_low, 0x14), out8(kS.drive_head, 0xA0),
                           in8(kS.byte_count_high, 0x00)},
                          restart_pass(kS.byte_count_high, 0x12),
                          restart_pass(kS.byte_count_high, 0xEB)})},
        RestartCase{"KeyAtTheEndOfThePassThatReadTheSignature",
                    {0x14},
                    {0x00, 0xEB},
                    true,
                    0,
                    1,
                    join({restart_start(),
                          {out8(kS.drive_head, 0xA0), in8(kS.byte_count_low, 0x14), out8(kS.drive_head, 0xA0),
                           in8(kS.byte_count_high, 0x00)},
                          restart_pass(kS.byte_count_high, 0xEB, true)})}),
    CaseName());

}  // namespace
}  // namespace romburn::test
