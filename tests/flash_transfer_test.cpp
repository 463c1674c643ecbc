// The data-out transfer after the flash-write packet: 4096-byte blocks from
// data1 and, for ROM size 0x8000, from data2, one per data request, with at
// most 16 iterations per pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/ata.h"
#include "image_builder.h"
#include "support/registers.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

using ata::kStatusBusy;
using ata::kStatusReadySeek;
using ata::kStatusReadySeekDrq;
using test::PrintTo;

using namespace secondary;  // the drive at its default position

constexpr std::size_t kBlockWords = 2048;

class DataOut : public ::testing::Test {
protected:
    void SetUp() override {
        program = program_for(platform);
        const auto body = tools::build_image(131072, image::Layout::Standard, {}, 5);
        std::copy(body.begin(), body.begin() + 65536, run_state(program).data1.begin());
        std::copy(body.begin() + 65536, body.end(), run_state(program).data2.begin());
    }

    // Interrupt Reason reads answer `values` in a cycle.
    void cycle_reasons(std::vector<std::uint16_t> values) {
        platform.on_read = [values, next = std::size_t{0}](std::uint16_t port, std::uint16_t& value) mutable {
            if (port != kReason) return false;
            value = values[next++ % values.size()];
            return true;
        };
    }

    // The words of `blocks` consecutive blocks from offset 0 of `buffer`.
    static std::vector<std::uint16_t> words_of(const Buffer& buffer, std::size_t blocks) {
        std::vector<std::uint16_t> words;
        for (std::size_t k = 0; k < blocks * kBlockWords; ++k) {
            const std::size_t at = (2 * k) % kBufferBytes;
            words.push_back(static_cast<std::uint16_t>(buffer[at] | (buffer[at + 1] << 8)));
        }
        return words;
    }

    std::vector<std::uint16_t> sent() const {
        std::vector<std::uint16_t> words;
        for (const auto& access : platform.trace) {
            if (access.kind == trace::Kind::Out16 && access.port == kData) {
                words.push_back(static_cast<std::uint16_t>(access.value));
            }
        }
        return words;
    }

    std::size_t reads_of(std::uint16_t port) const {
        std::size_t n = 0;
        for (const auto& access : platform.trace) n += access.kind == trace::Kind::In8 && access.port == port;
        return n;
    }

    ScriptedPlatform platform;
    std::unique_ptr<Romburn> program;
};

// A 64 KB image to a drive that asks for exactly 16 blocks: the whole of
// data1 in order, 2048 word writes back to back per block, one Status read
// after each, and no Interrupt Reason read after the 16th.
TEST_F(DataOut, SixteenRequestsReceiveAllOfData1InOrder) {
    run_state(program).rom_size = 0x4000;
    std::vector<std::uint16_t> status(17, kStatusReadySeekDrq);
    status.back() = kStatusReadySeek;
    platform.script(kStatus, status);
    platform.script(kReason, {0x00});

    EXPECT_EQ(run_end([&] { run_state(program).data_write(); }), std::nullopt);

    std::vector<trace::Event> expected{in8(kStatus, kStatusReadySeekDrq)};
    const auto words = words_of(run_state(program).data1, 16);
    for (std::size_t block = 0; block < 16; ++block) {
        expected.push_back(in8(kReason, 0x00));
        expected.push_back(in8(kReason, 0x00));
        for (std::size_t k = 0; k < kBlockWords; ++k) expected.push_back(out16(kData, words[block * kBlockWords + k]));
        expected.push_back(in8(kStatus, block == 15 ? kStatusReadySeek : kStatusReadySeekDrq));
    }
    EXPECT_EQ(platform.trace, expected);
}

struct TransferCase {
    const char* name;
    std::uint16_t rom_size;
    std::vector<std::uint16_t> status;   // Status reads in order; the last repeats
    std::vector<std::uint16_t> reasons;  // Interrupt Reason reads, in a cycle
    std::size_t data1_blocks;
    std::size_t data2_blocks;
    std::size_t status_reads;
    std::size_t reason_reads;
};

class DataOutPasses : public DataOut, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(DataOutPasses, SendsTheBlocksTheDriveAsksForWithinTheBounds) {
    const TransferCase& c = GetParam();
    run_state(program).rom_size = c.rom_size;
    platform.script(kStatus, c.status);
    cycle_reasons(c.reasons);

    EXPECT_EQ(run_end([&] { run_state(program).data_write(); }), std::nullopt);

    auto expected = words_of(run_state(program).data1, c.data1_blocks);
    const auto second = words_of(run_state(program).data2, c.data2_blocks);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(sent().size(), expected.size());
    EXPECT_TRUE(sent() == expected) << "blocks differ from data1/data2 in order";
    EXPECT_EQ(reads_of(kStatus), c.status_reads);
    EXPECT_EQ(reads_of(kReason), c.reason_reads);
    EXPECT_EQ(platform.console, "");
}

std::vector<std::uint16_t> asks(std::size_t reads, std::uint16_t last) {
    std::vector<std::uint16_t> status(reads, kStatusReadySeekDrq);
    status.push_back(last);
    return status;
}

// One Interrupt Reason pair ending in `second`, then host data requests.
std::vector<std::uint16_t> then_requests(std::uint16_t second) {
    std::vector<std::uint16_t> reasons(66, 0x00);
    reasons[1] = second;
    return reasons;
}

INSTANTIATE_TEST_SUITE_P(
    Drives, DataOutPasses,
    ::testing::Values(
        // DRQ still set after 16 blocks of a 64 KB image: no 17th block.
        TransferCase{"Image64KDriveKeepsAsking", 0x4000, {kStatusReadySeekDrq}, {0x00}, 16, 0, 17, 32},
        TransferCase{"RomSize0DriveKeepsAsking", 0x0000, {kStatusReadySeekDrq}, {0x00}, 16, 0, 17, 32},
        TransferCase{"RomSizeC000SendsOneBuffer", 0xC000, {kStatusReadySeekDrq}, {0x00}, 16, 0, 17, 32},
        TransferCase{"Image64KDriveAsksFive", 0x4000, asks(5, kStatusReadySeek), {0x00}, 5, 0, 6, 10},
        // 128 KB: 16 blocks from data1, a fresh Status read, 16 from data2 at its offset 0.
        TransferCase{"Image128KDriveAsks32", 0x8000, asks(33, kStatusReadySeek), {0x00}, 16, 16, 34, 64},
        // The second pass stops after 16 iterations too.
        TransferCase{"Image128KDriveKeepsAsking", 0x8000, {kStatusReadySeekDrq}, {0x00}, 16, 16, 34, 64},
        TransferCase{"Image128KDriveAsks20", 0x8000, asks(21, kStatusReadySeek), {0x00}, 16, 4, 22, 40},
        // DRQ clear at the first read: nothing from data1; the second pass reads Status again.
        TransferCase{
            "Image64KDrqClearAtFirstRead", 0x4000, {kStatusReadySeek, kStatusReadySeekDrq}, {0x00}, 0, 0, 1, 0},
        TransferCase{
            "Image128KDrqClearThenSet", 0x8000, {kStatusReadySeek, kStatusReadySeekDrq}, {0x00}, 0, 16, 18, 32},
        TransferCase{"Image128KDrqNeverSet", 0x8000, {kStatusReadySeek}, {0x00}, 0, 0, 2, 0},
        // An iteration with I/O or CoD set sends nothing and uses up one of the 16.
        TransferCase{"IoSetEveryOtherIteration", 0x4000, {kStatusReadySeekDrq}, {0x0A, 0x00, 0x00}, 8, 0, 9, 24},
        TransferCase{"CodSetEveryOtherIteration", 0x4000, {kStatusReadySeekDrq}, {0x08, 0x09, 0x00, 0x00}, 8, 0, 9, 32},
        TransferCase{"IoSetInEveryIteration", 0x4000, {kStatusReadySeekDrq}, {0x0A}, 0, 0, 1, 16},
        TransferCase{"IoSetInEveryIterationOf128K", 0x8000, {kStatusReadySeekDrq}, {0x0A}, 0, 0, 2, 32},
        // The skipped iteration's Interrupt Reason byte has no 0x08 bit: the pass ends at once.
        TransferCase{"IoSetWithoutBit3EndsPass", 0x4000, {kStatusReadySeekDrq}, {0x02}, 0, 0, 1, 1},
        TransferCase{"CodSetWithoutBit3EndsPass", 0x4000, {kStatusReadySeekDrq}, {0x00, 0x01}, 0, 0, 1, 2},
        TransferCase{"CodEndsFirstPassOf128K", 0x8000, {kStatusReadySeekDrq}, then_requests(0x01), 0, 16, 18, 34}),
    CaseName());

// BSY after a block with a key waiting: the run ends with status 0 during
// that busy wait, after one block, and prints nothing.
TEST_F(DataOut, KeyDuringBusyWaitAfterBlockEndsWithZero) {
    run_state(program).rom_size = 0x8000;
    platform.script(kStatus, {kStatusReadySeekDrq, kStatusBusy});
    platform.script(kReason, {0x00});
    platform.press_key_after(0);

    EXPECT_EQ(run_end([&] { run_state(program).data_write(); }), 0);

    EXPECT_EQ(sent(), words_of(run_state(program).data1, 1));
    EXPECT_EQ(run_state(program).result, 0);
    EXPECT_EQ(platform.console, "");
    const std::vector<trace::Event> tail(platform.trace.end() - 4, platform.trace.end());
    EXPECT_EQ(tail, (std::vector<trace::Event>{in8(kStatus, kStatusBusy),
                                               out8(kDriveHead, ata::kSelectMaster),
                                               in8(kStatus, kStatusBusy),
                                               {trace::Kind::KbHit, 0, 1}}));
}

// A busy drive between blocks is waited out with selects; the next block
// follows once DRQ shows with BSY clear.
TEST_F(DataOut, BusyBetweenBlocksIsWaitedOut) {
    run_state(program).rom_size = 0x4000;
    platform.script(kStatus, {kStatusReadySeekDrq, kStatusBusy, kStatusBusy, kStatusBusy | kStatusReadySeekDrq,
                              kStatusReadySeekDrq, kStatusReadySeek});
    platform.script(kReason, {0x00});

    EXPECT_EQ(run_end([&] { run_state(program).data_write(); }), std::nullopt);
    EXPECT_EQ(sent(), words_of(run_state(program).data1, 2));
    EXPECT_EQ(platform.count(trace::Kind::KbHit), 3u);
}

}  // namespace
}  // namespace romburn::test
