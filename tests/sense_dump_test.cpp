// REQUEST SENSE and the dump of its data at rows 3 to 5 of the screen: the
// packet and register traffic, and the exact console text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/romburn_test_view.h"
#include "support/run_helpers.h"
#include "support/sim_host.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using test::PrintTo;
// Input and expected output of one dump. `groups` is the text between the heading and the final
// newline, with four hex digits and a space for each word, so it ends in a space unless it is
// empty.
struct DumpCase {
    const char* name;
    std::vector<std::uint8_t> bytes;  // received data, in order
    const char* groups;
};

class SenseDump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(SenseDump, PrintsHeaderThenOneGroupPerWordEarlierByteFirst) {
    const DumpCase& c = GetParam();
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    RomburnTestView view = run_state(program);
    std::copy(c.bytes.begin(), c.bytes.end(), view.data1.begin());
    view.data1[c.bytes.size()] = 0xEE;  // a byte past the data: never shown
    view.data1[c.bytes.size() + 1] = 0xEE;
    view.point1.point_at(view.data1);
    view.len = static_cast<std::uint16_t>(c.bytes.size() / 2);
    view.line = 3;

    view.display_data();

    EXPECT_EQ(platform.console, kSenseDumpHead + c.groups + "\n");
    EXPECT_EQ(view.line, 5);
    EXPECT_EQ(view.point1.buffer, &view.data1);
    EXPECT_EQ(view.point1.offset, c.bytes.size());
    EXPECT_EQ(view.len_, view.len);
    EXPECT_TRUE(platform.trace.empty());
}

// Byte k has the value k, so each group in the dump is different and a lost, repeated or swapped
// byte can be seen in the text.
std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t k = 0; k < n; ++k) bytes[k] = static_cast<std::uint8_t>(k);
    return bytes;
}

// Each group takes five columns, so sixteen words fill a row of 80. The seventeenth, "2021",
// follows with no newline from the program; moving to the next row is left to the screen.
INSTANTIATE_TEST_SUITE_P(
    Data, SenseDump,
    ::testing::Values(DumpCase{"EighteenBytesNineGroups",
                               {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x24, 0x00,
                                0x00, 0x00, 0x00, 0x00},
                               "7000 0500 0000 000a 0000 0000 2400 0000 0000 "},
                      DumpCase{"NoData", {}, ""},
                      DumpCase{"SixteenWordsFillEightyColumns", counting(32),
                               "0001 0203 0405 0607 0809 0a0b 0c0d 0e0f 1011 1213 1415 1617 1819 1a1b 1c1d 1e1f "},
                      DumpCase{"SeventeenWordsWrapToNextRow", counting(34),
                               "0001 0203 0405 0607 0809 0a0b 0c0d 0e0f 1011 1213 1415 1617 1819 1a1b 1c1d 1e1f 2021 "},
                      DumpCase{"FirstBytesABCD", {0xAB, 0xCD, 0xF0, 0x0F}, "abcd f00f "}),
    CaseName());

TEST(SenseDump, SixteenWordsAreEightyCharactersOnRowFive) {
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    RomburnTestView view = run_state(program);
    view.point1.point_at(view.data1);
    view.len = 16;
    view.line = 3;
    view.display_data();
    const std::string& head = kSenseDumpHead;
    ASSERT_EQ(platform.console.substr(0, head.size()), head);
    EXPECT_EQ(platform.console.size() - head.size(), 80u + 1u);
    EXPECT_EQ(platform.console.back(), '\n');
}

// req_sense on the drive: select, packet issue with the REQUEST SENSE words
// (the DRQ wait reads Status alone), then the reply; then the dump of this
// reply alone. The drive holds the sense of an opcode it did not know.
TEST(RequestSense, SendsRequestSensePacketAndDumpsTheReply) {
    sim::SimPlatform platform;
    Host host(platform);
    host.issue(sim::Packet{0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(host.wait_not_busy(), ata::kStatusReadyErr);
    platform.clear_trace();
    auto program = program_for(platform);
    RomburnTestView view = run_state(program);
    view.len = 40;  // left over from earlier data: not shown
    view.pointer.point_at(view.data1, 100);
    view.point1.point_at(view.data1, 200);

    EXPECT_EQ(run_end([&] { view.req_sense(); }), std::nullopt);

    const ata::Channel& s = ata::kSecondary;
    const auto ports = ports_of(platform);
    const std::vector<trace::Event> issue{out8(s.port(ata::kOffsetDriveHead), ata::kSelectMaster),
                                          out8(s.port(ata::kOffsetFeaturesError), ata::kFeaturesPio),
                                          out8(s.port(ata::kOffsetByteCountLow), ata::kByteCountLimitLow),
                                          out8(s.port(ata::kOffsetByteCountHigh), ata::kByteCountLimitHigh),
                                          out8(s.port(ata::kOffsetStatusCommand), ata::kCmdPacket)};
    ASSERT_GE(ports.size(), issue.size());
    EXPECT_EQ(std::vector<trace::Event>(ports.begin(), ports.begin() + static_cast<long>(issue.size())), issue);
    auto drq = ports.begin() + static_cast<long>(issue.size());
    while (drq != ports.end() && *drq == in8(s.port(ata::kOffsetStatusCommand), ata::kStatusBusy)) ++drq;
    ASSERT_NE(drq, ports.end());
    EXPECT_EQ(*drq, in8(s.port(ata::kOffsetStatusCommand), ata::kStatusReadySeekDrq));
    const std::uint16_t data = s.port(ata::kOffsetData);
    const std::vector<trace::Event> words{out16(data, 0x0003), out16(data, 0x0000), out16(data, 0x00FF),
                                          out16(data, 0x0000), out16(data, 0x0010), out16(data, 0x0000)};
    ASSERT_GE(static_cast<std::size_t>(ports.end() - drq), 1 + words.size());
    EXPECT_EQ(std::vector<trace::Event>(drq + 1, drq + 1 + static_cast<long>(words.size())), words);

    const std::vector<std::uint8_t> sense{sim::kSenseResponseCurrent,
                                          0,
                                          sim::kSenseIllegalRequest,
                                          0,
                                          0,
                                          0,
                                          0,
                                          sim::kSenseAdditionalLength,
                                          0,
                                          0,
                                          0,
                                          0,
                                          sim::kAscInvalidOpcode,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0};
    EXPECT_EQ(platform.console(), kSenseDumpHead + "7000 0500 0000 000a 0000 0000 2000 0000 0000 \n");
    EXPECT_EQ(view.len, 9);
    EXPECT_EQ(view.line, 5);
    EXPECT_EQ(view.point1.offset, 18);
    EXPECT_TRUE(std::equal(sense.begin(), sense.end(), view.data1.begin()));
    // Reporting the sense cleared it.
    EXPECT_EQ(platform.drive().sense(), sim::Sense{});
}

// A key during the busy wait after the REQUEST SENSE packet ends the run with 0
// before anything of the dump is printed.
TEST(RequestSense, KeyDuringBusyWaitEndsBeforeDump) {
    ScriptedPlatform platform;
    auto program = program_for(platform);
    platform.script(ata::kSecondary.port(ata::kOffsetStatusCommand), {ata::kStatusReadySeekDrq, ata::kStatusBusy});
    platform.press_key_after(0);
    EXPECT_EQ(run_end([&] { run_state(program).req_sense(); }), 0);
    EXPECT_EQ(platform.console, "");
}

}  // namespace
}  // namespace romburn::test
