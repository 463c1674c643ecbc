// INQUIRY: the packet-issue register sequence with its six words, the reply
// read into data1, and the firmware revision line built from bytes 32 to 35.
#include <gtest/gtest.h>

#include <map>
#include <memory>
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

using ata::kStatusBusy;
using ata::kStatusReadySeek;
using ata::kStatusReadySeekDrq;
using test::PrintTo;

// Standard inquiry data up to the product revision level.
std::string inquiry_reply(const std::string& revision) {
    // The length is passed because the header holds zero bytes, at which a plain C string would
    // end. 8 header bytes, 8 of maker and 16 of product put the revision at byte 32; four
    // characters of it make a reply of 36 bytes.
    std::string reply("\x05\x80\x00\x21\x1F\x00\x00\x00", 8);
    reply += "MAKER   ";
    reply += "CD-ROM DRIVE    ";
    reply += revision;
    return reply;
}

// A command line together with the channel and drive-select value it must lead to.
struct Position {
    const char* name;
    std::vector<const char*> argv;
    ata::Channel channel;
    std::uint8_t select;
};

class InquiryTraffic : public ::testing::TestWithParam<Position> {};

TEST_P(InquiryTraffic, PacketIssueSixWordsAndOneDataBlock) {
    const auto& ch = GetParam();
    const ata::Channel& p = ch.channel;
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    RomburnTestView view = run_state(program);
    view.setInputPara(static_cast<std::int16_t>(ch.argv.size()), ch.argv.data());

    const auto reply = words_of(inquiry_reply("1.00"));
    // The byte count scripted below is fixed at 0x24, which is 36 bytes or 18 words, so a reply of
    // another length would make the test contradict itself.
    ASSERT_EQ(reply.size(), 18u);
    // Differs from the plain busy value of the first wait, so the trace shows which of the two
    // waits made a read.
    constexpr std::uint8_t kBusySeek = kStatusBusy | kStatusReadySeek;
    // DRQ wait for the packet (BSY, then DRQ), busy wait (BSY, then DRQ in
    // one pass), DRQ wait, data-in block, end of the phase, last busy wait.
    platform.script(p.port(kOffsetStatusCommand), {kStatusBusy, kStatusReadySeekDrq, kBusySeek, kStatusReadySeekDrq,
                                                   kStatusReadySeekDrq, kStatusReadySeekDrq, kStatusReadySeek});
    // IO without CoD marks data on its way to the host. The one value answers both reason reads of
    // the block.
    platform.script(p.port(kOffsetInterruptReason), {ata::kReasonIo});
    platform.script(p.port(kOffsetByteCountLow), {0x24});
    platform.script(p.port(kOffsetByteCountHigh), {0x00});
    platform.script(p.port(kOffsetData), reply);

    EXPECT_EQ(run_end([&] { view.inquiry(); }), std::nullopt);

    // The order is part of the check: the drive is selected first, and the command register is
    // written after the other registers because that write starts the command. The packet goes out
    // as words with the low byte first, so 0x0012 carries the INQUIRY opcode 0x12 in byte 0, and
    // 0x00FF puts an allocation length of 255 in byte 4, more than the 36 bytes of the reply. The
    // busy wait writes the drive select again between its two status reads.
    std::vector<trace::Event> expected{
        out8(p.port(kOffsetDriveHead), ch.select),
        // packet issue
        out8(p.port(kOffsetFeaturesError), ata::kFeaturesPio),
        out8(p.port(kOffsetByteCountLow), ata::kByteCountLimitLow),
        out8(p.port(kOffsetByteCountHigh), ata::kByteCountLimitHigh),
        out8(p.port(kOffsetStatusCommand), ata::kCmdPacket),
        in8(p.port(kOffsetStatusCommand), kStatusBusy),
        in8(p.port(kOffsetStatusCommand), kStatusReadySeekDrq),
        out16(p.port(kOffsetData), 0x0012),
        out16(p.port(kOffsetData), 0x0000),
        out16(p.port(kOffsetData), 0x00FF),
        out16(p.port(kOffsetData), 0x0000),
        out16(p.port(kOffsetData), 0x0010),
        out16(p.port(kOffsetData), 0x0000),
        // busy wait with one pass
        in8(p.port(kOffsetStatusCommand), kBusySeek),
        out8(p.port(kOffsetDriveHead), ch.select),
        in8(p.port(kOffsetStatusCommand), kStatusReadySeekDrq),
        // DRQ wait
        in8(p.port(kOffsetStatusCommand), kStatusReadySeekDrq),
        // data-in: one 36-byte block
        in8(p.port(kOffsetStatusCommand), kStatusReadySeekDrq),
        in8(p.port(kOffsetInterruptReason), ata::kReasonIo),
        in8(p.port(kOffsetInterruptReason), ata::kReasonIo),
        in8(p.port(kOffsetByteCountLow), 0x24),
        in8(p.port(kOffsetByteCountHigh), 0x00),
    };
    for (const auto word : reply) expected.push_back(in16(p.port(kOffsetData), word));
    expected.push_back(in8(p.port(kOffsetStatusCommand), kStatusReadySeek));  // ends the data-in phase
    // This is the eighth status read and the script holds seven values, so the last one is given
    // again.
    expected.push_back(in8(p.port(kOffsetStatusCommand), kStatusReadySeek));  // busy wait
    EXPECT_EQ(describe(platform.ports()), describe(expected));

    // One of the two spaces belongs to the text; the other pads the four characters to a width of
    // five.
    EXPECT_EQ(platform.console, "F/W Version =  1.00\n");
    // len counts words while the cursor offset counts bytes, hence 18 here and 36 below.
    EXPECT_EQ(view.len, 18);
    EXPECT_EQ(view.pointer.offset, 36);
    EXPECT_EQ(view.point1.buffer, &view.data1);
    // point1 is left at the start of the revision, apart from the store cursor, which stands
    // behind the reply.
    EXPECT_EQ(view.point1.offset, 32);
    EXPECT_EQ(view.result, kStatusReadySeek);
}

// Without an option the drive is the secondary master; /PS moves both the port addresses and the
// select value.
INSTANTIATE_TEST_SUITE_P(
    Channels, InquiryTraffic,
    ::testing::Values(Position{"SecondaryMaster", {"romburn", "F.BIN"}, ata::kSecondary, ata::kSelectMaster},
                      Position{"PrimarySlave", {"romburn", "F.BIN", "/PS"}, ata::kPrimary, ata::kSelectSlave}),
    CaseName());

// ---- the revision line for replies of every shape

struct RevisionCase {
    const char* name;
    std::string earlier;  // data1 bytes from byte 32 before the command
    std::string reply;    // the whole reply, from byte 0
    std::string line;     // exact console text
    std::string after;    // data1 bytes 32 to 39 after the command
};

class RevisionLine : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(RevisionLine, PrintsBytes32To35RightAlignedInFive) {
    const auto& c = GetParam();
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    RomburnTestView view = run_state(program);
    const char* argv[] = {"romburn", "F.BIN"};
    view.setInputPara(2, argv);
    // Stands for what an earlier command left behind. An empty string copies nothing, and the
    // bytes then keep the zeros of a new program.
    std::copy(c.earlier.begin(), c.earlier.end(), view.data1.begin() + 32);

    const ata::Channel& p = ata::kSecondary;
    // No busy status here, so each wait passes on its first read: packet DRQ wait, busy wait, DRQ
    // wait, data block, end of the phase. The final busy wait gets the last value again.
    platform.script(p.port(kOffsetStatusCommand), {kStatusReadySeekDrq, kStatusReadySeekDrq, kStatusReadySeekDrq,
                                                   kStatusReadySeekDrq, kStatusReadySeek});
    platform.script(p.port(kOffsetInterruptReason), {ata::kReasonIo});
    // The high count byte is zero, so a reply must stay below 256 bytes; the cases run from 32 to
    // 40. Their lengths are all even, so each reply fills whole words.
    platform.script(p.port(kOffsetByteCountLow), {static_cast<std::uint16_t>(c.reply.size())});
    platform.script(p.port(kOffsetByteCountHigh), {0x00});
    platform.script(p.port(kOffsetData), words_of(c.reply));

    EXPECT_EQ(run_end([&] { view.inquiry(); }), std::nullopt);

    EXPECT_EQ(platform.console, c.line);
    // Built from a range rather than a C string, so zero bytes are compared too.
    EXPECT_EQ(std::string(view.data1.begin() + 32, view.data1.begin() + 40), c.after);
    EXPECT_EQ(view.point1.offset, 32);
}

using namespace std::string_literals;

// The s suffix keeps zero bytes inside a literal. In ShortReplyKeepsEarlierBytes the reply covers
// bytes 32 and 33, turning 9.99QRST into 2.99QRST; the terminator then clears bytes 36 and 37, so
// Q and R are lost and ST stays. A zero among the four characters ends the text early, and the
// padding grows: A alone gets four spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, RevisionLine,
    ::testing::Values(
        RevisionCase{"FourCharacters", "", inquiry_reply("1.00"), "F/W Version =  1.00\n", "1.00\0\0\0\0"s},
        RevisionCase{"OneCharacter", "", inquiry_reply("A\0XY"s), "F/W Version =     A\n", "A\0XY\0\0\0\0"s},
        RevisionCase{"NoCharacter", "", inquiry_reply("\0XYZ"s), "F/W Version =      \n", "\0XYZ\0\0\0\0"s},
        RevisionCase{"BytesPrintedAsTheyArrive", "", inquiry_reply("\x01\x7F\xFF!"), "F/W Version =  \x01\x7F\xFF!\n",
                     "\x01\x7F\xFF!\0\0\0\0"s},
        RevisionCase{"Bytes36And37LostToTheTerminator", "", inquiry_reply("1.00") + "ABCD", "F/W Version =  1.00\n",
                     "1.00\0\0CD"s},
        RevisionCase{"ShortReplyKeepsEarlierBytes", "9.99QRST", inquiry_reply("2."), "F/W Version =  2.99\n",
                     "2.99\0\0ST"s},
        RevisionCase{"ShortReplyOnAFreshBuffer", "", inquiry_reply(""), "F/W Version =      \n", "\0\0\0\0\0\0\0\0"s},
        RevisionCase{"ShortReplyLeavesOneEarlierCharacter", "7\0\0\0"s, inquiry_reply(""), "F/W Version =     7\n",
                     "7\0\0\0\0\0\0\0"s}),
    CaseName());

}  // namespace
}  // namespace romburn::test
