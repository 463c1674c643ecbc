// The ATAPI soft reset with its signature check, and the wait for the
// signature of a drive that restarts by itself.
#include <gtest/gtest.h>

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

// A drive position under test. The program is given just argv; channel and select are what the
// tests expect it to derive from those words, and they build the expected port traces from them.
struct Position {
    const char* name;
    std::vector<const char*> argv;
    ata::Channel channel;
    std::uint8_t select;
    // The note on a failed signature check: the position tried, the others.
    const char* tried;
    const char* others;
};

// The first entry passes no option word and so stands for the default position. The key and
// restart tests take kPositions[0] and pair it with the register constants of the secondary
// namespace, so it has to stay first and stay secondary master.
const Position kPositions[] = {
    {"SecondaryMaster",
     {"romburn", "F.BIN"},
     ata::kSecondary,
     ata::kSelectMaster,
     "secondary master (/SM, ports 0x170-0x177)",
     "/PM (primary master), /PS (primary slave), /SS (secondary slave)"},
    {"PrimarySlave",
     {"romburn", "F.BIN", "/PS"},
     ata::kPrimary,
     ata::kSelectSlave,
     "primary slave (/PS, ports 0x1F0-0x1F7)",
     "/PM (primary master), /SM (secondary master), /SS (secondary slave)"},
};

std::unique_ptr<Romburn> program_on(ScriptedPlatform& platform, const Position& channel) {
    auto program = std::make_unique<Romburn>(platform, platform);
    const auto& argv = channel.argv;
    run_state(program).setInputPara(static_cast<std::int16_t>(argv.size()), argv.data());
    return program;
}

// ---- power_off_chk

class ResetPasses : public ::testing::TestWithParam<Position> {};

TEST_P(ResetPasses, ResetSignatureAndBusyWaitInOrder) {
    const auto& ch = GetParam();
    const ata::Channel& p = ch.channel;
    ScriptedPlatform platform;
    auto program = program_on(platform, ch);
    platform.script(p.port(kOffsetByteCountHigh), {ata::kSignatureHigh});
    platform.script(p.port(kOffsetByteCountLow), {ata::kSignatureLow});
    platform.script(p.port(kOffsetStatusCommand), {ata::kStatusBusy, ata::kStatusReadySeek});
    platform.clock = {7, 7, 8};

    EXPECT_EQ(run_end([&] { run_state(program).power_off_chk(); }), std::nullopt);

    const std::vector<trace::Event> expected{
        out8(p.port(kOffsetDriveHead), ch.select),
        out8(p.port(kOffsetByteCountHigh), 0x00),
        out8(p.port(kOffsetByteCountLow), 0x00),
        out8(p.port(kOffsetStatusCommand), ata::kCmdDeviceReset),
        // the one-second delay: no port, no Status read
        clock_reading(7),
        clock_reading(7),
        clock_reading(8),
        out8(p.port(kOffsetDriveHead), ch.select),
        in8(p.port(kOffsetByteCountHigh), ata::kSignatureHigh),
        in8(p.port(kOffsetByteCountLow), ata::kSignatureLow),
        out8(p.port(kOffsetDriveHead), ch.select),
        // the busy wait: first read, then one pass
        in8(p.port(kOffsetStatusCommand), ata::kStatusBusy),
        out8(p.port(kOffsetDriveHead), ch.select),
        in8(p.port(kOffsetStatusCommand), ata::kStatusReadySeek),
        key_poll(false),
    };
    EXPECT_EQ(describe(platform.trace), describe(expected));
    EXPECT_EQ(run_state(program).result, ata::kStatusReadySeek);
    EXPECT_EQ(platform.console, "");
}

INSTANTIATE_TEST_SUITE_P(Channels, ResetPasses, ::testing::ValuesIn(kPositions), CaseName());

// A pair of Byte Count values that must not pass as the signature, with the wording expected for
// it in the diagnostic note.
struct BadSignature {
    const char* name;
    std::uint8_t high, low;
    const char* shown;  // what the note makes of the two bytes
};

// Zeros are also what the program itself wrote before the reset, so this pair is read back when
// nothing answered the command by changing the registers.
constexpr const char* kZeros = "0x00 0x00 (an ATA hard disk there, or no device beside another on the cable)";
constexpr const char* kFloating = "0xFF 0xFF (a floating bus: nothing on this channel)";

// Combine crosses the two positions with the four wrong pairs, giving eight cases, so the position
// text and the byte text of the note are checked independently.
class ResetFails : public ::testing::TestWithParam<std::tuple<Position, BadSignature>> {};

TEST_P(ResetFails, PrintsDiagnosticsErrorAndEndsWith238) {
    const auto& [ch, sig] = GetParam();
    const ata::Channel& p = ch.channel;
    ScriptedPlatform platform;
    auto program = program_on(platform, ch);
    RomburnTestView view = run_state(program);
    platform.script(p.port(kOffsetByteCountHigh), {sig.high});
    platform.script(p.port(kOffsetByteCountLow), {sig.low});
    platform.clock = {0};
    platform.clock_step = 1;

    EXPECT_EQ(run_end([&] { view.power_off_chk(); }), 238);

    EXPECT_EQ(platform.console, kNoSignatureReport);
    EXPECT_EQ(view.result, kExitNoSignature);
    EXPECT_EQ(view.reset_byte_count_high, sig.high);
    EXPECT_EQ(view.reset_byte_count_low, sig.low);
    EXPECT_EQ(platform.diagnostics, std::string("no ATAPI drive at the ") + ch.tried +
                                        ": after the reset Byte Count High and Low held " + sig.shown +
                                        ", not the ATAPI signature 0xEB 0x14;\nthe other positions are " + ch.others +
                                        "; the drive's firmware was not touched.\n");
    // Nothing after the two signature reads.
    const std::vector<trace::Event> expected{
        out8(p.port(kOffsetDriveHead), ch.select), out8(p.port(kOffsetByteCountHigh), 0x00),
        out8(p.port(kOffsetByteCountLow), 0x00),   out8(p.port(kOffsetStatusCommand), ata::kCmdDeviceReset),
        out8(p.port(kOffsetDriveHead), ch.select), in8(p.port(kOffsetByteCountHigh), sig.high),
        in8(p.port(kOffsetByteCountLow), sig.low),
    };
    EXPECT_EQ(describe(platform.ports()), describe(expected));
    EXPECT_EQ(platform.trace.back(), in8(p.port(kOffsetByteCountLow), sig.low));
}

// HalvesSwapped has the right bytes in the wrong registers and HighOnly has just one half right,
// so the check has to compare both registers, each with its own value.
INSTANTIATE_TEST_SUITE_P(Cases, ResetFails,
                         ::testing::Combine(::testing::ValuesIn(kPositions),
                                            ::testing::Values(BadSignature{"HalvesSwapped", 0x14, 0xEB, "0x14 0xEB"},
                                                              BadSignature{"ResetIgnored", 0x00, 0x00, kZeros},
                                                              BadSignature{"HighOnly", 0xEB, 0x00, "0xEB 0x00"},
                                                              BadSignature{"EmptyPosition", 0xFF, 0xFF, kFloating})),
                         CaseName());

TEST(ResetKey, PendingKeyEndsTheBusyWaitAfterTheSignature) {
    ScriptedPlatform platform;
    auto program = program_on(platform, kPositions[0]);
    platform.script(kCountHigh, {ata::kSignatureHigh});
    platform.script(kCountLow, {ata::kSignatureLow});
    platform.script(kStatus, {ata::kStatusBusy});
    platform.clock = {0};
    platform.clock_step = 1;
    platform.press_key_after(0);

    EXPECT_EQ(run_end([&] { run_state(program).power_off_chk(); }), 0);
    EXPECT_EQ(run_state(program).result, 0);
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(platform.trace.back(), key_poll(true));
}

// ---- wait_resetEnd (secondary channel, master device)

// One pass of a restart poll: read the register, short delay, select, busy
// wait that finds BSY clear, key poll.
std::vector<trace::Event> restart_pass(std::uint16_t port, std::uint8_t value, bool key = false) {
    // The short delay leaves no event in the trace, so its place after the register read is not
    // visible here; the test counts it through short_delay_passes.
    return {in8(port, value), out8(kDriveHead, ata::kSelectMaster), in8(kStatus, ata::kStatusNoBits), key_poll(key)};
}

// The clock starts at 1 and gains 1 per reading, and a one-second delay ends at the first reading
// that differs from its start. The four readings are therefore two delays, 1 to 2 and 3 to 4.
std::vector<trace::Event> restart_start() {
    return {out8(kDriveHead, ata::kSelectMaster),
            in8(kStatus, ata::kStatusNoBits),
            clock_reading(1),
            clock_reading(2),
            clock_reading(3),
            clock_reading(4)};
}

// The register scripts for Low and High, and what the wait must make of them. An end of
// std::nullopt means a normal return, and short_delays counts whole delays, not loop passes.
struct RestartCase {
    const char* name;
    std::vector<std::uint16_t> low, high;
    bool key_pending;
    std::optional<int> end;
    std::uint32_t short_delays;
    std::vector<trace::Event> trace;
};

class RestartWait : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartWait, PollsLowThenHighUntilTheSignature) {
    const auto& c = GetParam();
    ScriptedPlatform platform;
    auto program = program_on(platform, kPositions[0]);
    RomburnTestView view = run_state(program);
    platform.script(kCountLow, c.low);
    platform.script(kCountHigh, c.high);
    platform.script(kStatus, {ata::kStatusNoBits});
    platform.clock = {1};
    platform.clock_step = 1;
    if (c.key_pending) platform.press_key_after(0);

    EXPECT_EQ(run_end([&] { view.wait_resetEnd(); }), c.end);
    EXPECT_EQ(describe(platform.trace), describe(c.trace));
    EXPECT_EQ(view.short_delay_passes, c.short_delays * 1787u);
    EXPECT_EQ(platform.console, "");
    if (c.end) {
        EXPECT_EQ(view.result, 0);
    }
}

// Values placed after a match act as traps: once Low has read 0x14 it must not be read again, or
// 0x99 or 0x00 would turn up in the trace. In the last case High does reach 0xEB, but the key poll
// closing that same pass still ends the program with 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestartWait,
    ::testing::Values(RestartCase{"SignatureAlreadyBack",
                                  {0x14},
                                  {0xEB},
                                  false,
                                  std::nullopt,
                                  0,
                                  join({restart_start(),
                                        {out8(kDriveHead, ata::kSelectMaster), in8(kCountLow, 0x14),
                                         out8(kDriveHead, ata::kSelectMaster), in8(kCountHigh, 0xEB)}})},
                      RestartCase{"LowComesInTheSecondPass",
                                  {0x00, 0x00, 0x14, 0x99},
                                  {0xEB},
                                  false,
                                  std::nullopt,
                                  2,
                                  join({restart_start(),
                                        {out8(kDriveHead, ata::kSelectMaster), in8(kCountLow, 0x00)},
                                        restart_pass(kCountLow, 0x00),
                                        restart_pass(kCountLow, 0x14),
                                        {out8(kDriveHead, ata::kSelectMaster), in8(kCountHigh, 0xEB)}})},
                      RestartCase{"HighPolledOnlyAfterLow",
                                  {0x14, 0x00},
                                  {0x00, 0x12, 0xEB},
                                  false,
                                  std::nullopt,
                                  2,
                                  join({restart_start(),
                                        {out8(kDriveHead, ata::kSelectMaster), in8(kCountLow, 0x14),
                                         out8(kDriveHead, ata::kSelectMaster), in8(kCountHigh, 0x00)},
                                        restart_pass(kCountHigh, 0x12),
                                        restart_pass(kCountHigh, 0xEB)})},
                      RestartCase{"KeyAtTheEndOfThePassThatReadTheSignature",
                                  {0x14},
                                  {0x00, 0xEB},
                                  true,
                                  0,
                                  1,
                                  join({restart_start(),
                                        {out8(kDriveHead, ata::kSelectMaster), in8(kCountLow, 0x14),
                                         out8(kDriveHead, ata::kSelectMaster), in8(kCountHigh, 0x00)},
                                        restart_pass(kCountHigh, 0xEB, true)})}),
    CaseName());

}  // namespace
}  // namespace romburn::test
