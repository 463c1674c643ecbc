// The data-in loop of a packet command's reply (data_phase with data_recive):
// when a block is taken, how its byte count is read, where its words land in
// data1, and how the loop ends. Secondary channel, master device.
#include <gtest/gtest.h>

#include <deque>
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

// Start patterns for data1 and data2, so that a store outside the expected range shows. The reply
// itself also holds 0xAA, but in no DataInCase would the next reply byte equal it: after 36 bytes
// it is 36, after 260 bytes it is 4.
constexpr std::uint8_t kFill1 = 0xAA;
constexpr std::uint8_t kFill2 = 0x55;

// Word k of the drive's reply carries reply bytes 2k and 2k+1, and reply
// byte n has the value n mod 256.
std::uint16_t reply_word(std::size_t k) {
    // The even-numbered byte is the low half, because each word lands in data1 low byte first.
    // Word 18 is 0x2524, and word 128 is 0x0100 like word 0, since bytes 256 and 257 wrap to 0 and
    // 1.
    return static_cast<std::uint16_t>(((2 * k) & 0xFF) | (((2 * k + 1) & 0xFF) << 8));
}

std::vector<std::uint16_t> reply_words(std::size_t count) {
    std::vector<std::uint16_t> words;
    for (std::size_t k = 0; k < count; ++k) words.push_back(reply_word(k));
    return words;
}

trace::Event st(std::uint8_t value) { return in8(kStatus, value); }
trace::Event ir(std::uint8_t value) { return in8(kReason, value); }

// A block: Byte Count Low, then High, then the words of the reply from word `first`.
std::vector<trace::Event> block(std::uint8_t low, std::uint8_t high, std::size_t first, std::size_t words) {
    // The count bytes and the number of words are given separately, so a case can state the
    // rounding: a count of 3 goes with two words, and a count of 0 with none, which leaves just
    // the two count reads.
    std::vector<trace::Event> accesses{in8(kCountLow, low), in8(kCountHigh, high)};
    for (std::size_t k = first; k < first + words; ++k) accesses.push_back(in16(kData, reply_word(k)));
    return accesses;
}

// Has no gtest base of its own, so that each suite below can add its own TestWithParam. The order
// of the members matters: program is built on platform, and view on program.
class DataInFixture {
protected:
    DataInFixture() {
        const char* argv[] = {"romburn", "F.BIN"};
        view.setInputPara(2, argv);
        view.data1.fill(kFill1);
        view.data2.fill(kFill2);
        // More words than a DataInCase takes; the longest, with two blocks, reads 130.
        platform.script(kData, reply_words(300));
    }
    ScriptedPlatform platform;
    std::unique_ptr<Romburn> program = std::make_unique<Romburn>(platform, platform);
    RomburnTestView view = run_state(program);
};

// The four lists are the values their registers answer with, one for each read. The last value
// repeats once a list is used up, so a reason of {0x02} serves both reason reads of a block.
struct DataInCase {
    const char* name;
    std::vector<std::uint16_t> status, reason, low, high;
    std::uint16_t start;  // byte offset of the store cursor in data1
    std::uint8_t result;  // the byte that ended the loop
    std::uint16_t words;  // words stored, and added to len
    std::vector<trace::Event> trace;
};

class DataIn : public DataInFixture, public ::testing::TestWithParam<DataInCase> {};

TEST_P(DataIn, StoresTheReplyInOrderAndEndsOnTheRightByte) {
    const auto& c = GetParam();
    platform.script(kStatus, c.status);
    platform.script(kReason, c.reason);
    platform.script(kCountLow, c.low);
    platform.script(kCountHigh, c.high);
    // The cursor is set directly, so the loop runs without a packet command before it and can
    // start close to the end of data1.
    view.pointer.point_at(view.data1, c.start);
    view.len = 0;

    // No value means that data_phase returned to its caller. The bounded cases further down expect
    // 0 here when a key or the clock ends the wait.
    EXPECT_EQ(run_end([&] { view.data_phase(); }), std::nullopt);

    EXPECT_EQ(describe(platform.ports()), describe(c.trace));
    EXPECT_EQ(view.result, c.result);
    EXPECT_EQ(view.len, c.words);
    EXPECT_EQ(view.pointer.buffer, &view.data1);
    // The offset is 16 bits wide and wraps inside data1: a start of 0xFFFC plus 8 bytes is
    // 0x10004, which is cut to 0x0004.
    EXPECT_EQ(view.pointer.offset, static_cast<std::uint16_t>(c.start + 2 * c.words));

    // The reply's bytes from the cursor on, in the order they arrived, then
    // the buffer as it was; data2 is never touched.
    const std::size_t stored = std::size_t{2} * c.words;
    for (std::size_t n = 0; n < stored; ++n) {
        // The index wraps as the cursor does. From 0xFFFC, reply bytes 0 to 3 lie at 0xFFFC to
        // 0xFFFF and bytes 4 to 7 at 0 to 3.
        ASSERT_EQ(view.data1[(c.start + n) & 0xFFFF], n & 0xFF) << "reply byte " << n;
    }
    // The byte just past the last one stored; where nothing was stored, it is the byte at the
    // cursor itself.
    EXPECT_EQ(view.data1[(c.start + stored) & 0xFFFF], kFill1);
    // Adding 0xFFFF and masking steps back by one, to the byte before the start: 0xFFFF for a
    // start of 0, 0xFFFB for 0xFFFC.
    EXPECT_EQ(view.data1[(c.start + 0xFFFF) & 0xFFFF], kFill1);
    for (const auto byte : view.data2) ASSERT_EQ(byte, kFill2);
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(platform.diagnostics, "");
}

// Status 0x00 or reason 0x00 means poll again; a status without DRQ but with other bits, such as
// 0x50 or 0x80, ends the loop and becomes the result. The first reason read must show IO, so 0x01
// ends after one read; the second is tested for CoD, so 0x03 ends after two and 0x00 passes there.
// Counts are high byte times 256 plus low byte, rounded up to words: 0x01 and 0x00 give 128 words,
// a count of 3 gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataIn,
    ::testing::Values(
        DataInCase{"OneBlockOf36Bytes",
                   {0x58, 0x50},
                   {0x02},
                   {0x24},
                   {0x00},
                   0,
                   0x50,
                   18,
                   join({{st(0x58), ir(0x02), ir(0x02)}, block(0x24, 0x00, 0, 18), {st(0x50)}})},
        DataInCase{"TwoBlocksHighByteCounts",
                   {0x58, 0x58, 0x50},
                   {0x02},
                   {0x00, 0x04},
                   {0x01, 0x00},
                   0,
                   0x50,
                   130,
                   join({{st(0x58), ir(0x02), ir(0x02)},
                         block(0x00, 0x01, 0, 128),
                         {st(0x58), ir(0x02), ir(0x02)},
                         block(0x04, 0x00, 128, 2),
                         {st(0x50)}})},
        DataInCase{"BsyBetweenBlocksEndsAfterTheFirst",
                   {0x58, 0x80, 0x58, 0x50},
                   {0x02},
                   {0x04},
                   {0x00},
                   0,
                   0x80,
                   2,
                   join({{st(0x58), ir(0x02), ir(0x02)}, block(0x04, 0x00, 0, 2), {st(0x80)}})},
        DataInCase{"ZeroByteCountStoresNothingReadsStatusAgain",
                   {0x58, 0x58, 0x50},
                   {0x02},
                   {0x00, 0x04},
                   {0x00},
                   0,
                   0x50,
                   2,
                   join({{st(0x58), ir(0x02), ir(0x02)},
                         block(0x00, 0x00, 0, 0),
                         {st(0x58), ir(0x02), ir(0x02)},
                         block(0x04, 0x00, 0, 2),
                         {st(0x50)}})},
        DataInCase{"OddByteCountRoundedUpToWholeWords",
                   {0x58, 0x50},
                   {0x02},
                   {0x03},
                   {0x00},
                   0,
                   0x50,
                   2,
                   join({{st(0x58), ir(0x02), ir(0x02)}, block(0x03, 0x00, 0, 2), {st(0x50)}})},
        DataInCase{"OddByteCountOfOne",
                   {0x58, 0x50},
                   {0x02},
                   {0x01},
                   {0x00},
                   0,
                   0x50,
                   1,
                   join({{st(0x58), ir(0x02), ir(0x02)}, block(0x01, 0x00, 0, 1), {st(0x50)}})},
        DataInCase{"StatusZeroKeepsPolling",
                   {0x00, 0x00, 0x58, 0x50},
                   {0x02},
                   {0x04},
                   {0x00},
                   0,
                   0x50,
                   2,
                   join({{st(0x00), st(0x00), st(0x58), ir(0x02), ir(0x02)}, block(0x04, 0x00, 0, 2), {st(0x50)}})},
        DataInCase{"CompletedStatusEndsAtOnce", {0x50}, {0x02}, {0x04}, {0x00}, 0, 0x50, 0, {st(0x50)}},
        DataInCase{"ReasonWithoutIoEnds", {0x58}, {0x01}, {0x04}, {0x00}, 0, 0x01, 0, {st(0x58), ir(0x01)}},
        DataInCase{"StatusPhaseEnds", {0x58}, {0x03}, {0x04}, {0x00}, 0, 0x03, 0, {st(0x58), ir(0x03), ir(0x03)}},
        DataInCase{"ReasonZeroKeepsPolling",
                   {0x58, 0x58, 0x50},
                   {0x00, 0x02},
                   {0x04},
                   {0x00},
                   0,
                   0x50,
                   2,
                   join({{st(0x58), ir(0x00), st(0x58), ir(0x02), ir(0x02)}, block(0x04, 0x00, 0, 2), {st(0x50)}})},
        DataInCase{"SecondReasonReadTestsOnlyCod",
                   {0x58, 0x50},
                   {0x02, 0x00},
                   {0x04},
                   {0x00},
                   0,
                   0x50,
                   2,
                   join({{st(0x58), ir(0x02), ir(0x00)}, block(0x04, 0x00, 0, 2), {st(0x50)}})},
        DataInCase{"StoreCursorWrapsToTheStartOfData1",
                   {0x58, 0x50},
                   {0x02},
                   {0x08},
                   {0x00},
                   0xFFFC,
                   0x50,
                   4,
                   join({{st(0x58), ir(0x02), ir(0x02)}, block(0x08, 0x00, 0, 4), {st(0x50)}})}),
    CaseName());

// ---- a data phase that the drive never ends

using EndlessCase = BoundedWaitCase;

// Here the drive's answers alone would keep the loop going, so the end has to come from the key or
// the clock.
class DataInBound : public DataInFixture, public ::testing::TestWithParam<EndlessCase> {};

TEST_P(DataInBound, EndsOnAKeyOrAfterTenClockTicks) {
    const auto& c = GetParam();
    platform.script(kStatus, c.status);
    platform.script(kReason, {0x02});
    platform.script(kCountLow, {0x00});
    platform.script(kCountHigh, {0x10});  // 4096 bytes a block
    apply_key_and_clock(platform, c);
    view.pointer.point_at(view.data1);

    EXPECT_EQ(run_end([&] { view.data_phase(); }), c.end);
    EXPECT_EQ(view.result, c.result);
    expect_note_after_ten_ticks(platform, c.note);
    // A block is 4096 bytes, so sixteen of them take the cursor once round data1. A store that
    // went on into data2 instead of wrapping would show here.
    for (const auto byte : view.data2) ASSERT_EQ(byte, kFill2);
}

// Status reads that show no bits at all, then `last`.
std::vector<std::uint16_t> no_bits_then(std::size_t reads, std::uint16_t last) {
    // Since the last scripted value repeats, reads after these also answer with `last`.
    std::vector<std::uint16_t> values(reads, ata::kStatusNoBits);
    values.push_back(last);
    return values;
}

// Ten ticks end the wait with a note, a key ends it without one, and both leave 0x00 as the
// result, even where each status read gave 0x58. With nine ticks the loop must still be polling
// when the status turns to ready, and then return normally with that status.
INSTANTIATE_TEST_SUITE_P(Cases, DataInBound,
                         ::testing::Values(EndlessCase{"StatusZeroForTenTicks", {0x00}, false, {500}, 1, 0, 0x00, true},
                                           // Block after block: the store cursor runs round data1 and stays in it.
                                           EndlessCase{"BlocksForTenTicks", {0x58}, false, {500}, 1, 0, 0x00, true},
                                           EndlessCase{"NineTicksAreNotEnough", no_bits_then(40, ata::kStatusReadySeek),
                                                       false, nine_ticks_from(500), 0, std::nullopt,
                                                       ata::kStatusReadySeek, false},
                                           EndlessCase{"KeyEndsAnIdlePhase", {0x00}, true, {500}, 1, 0, 0x00, false}),
                         CaseName());

}  // namespace
}  // namespace romburn::test
