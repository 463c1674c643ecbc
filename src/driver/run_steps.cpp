// The steps of a run as its observer hears of them: what the program waits
// for in each, in words, whether the flash-write packet has gone out, and
// which image block is going out. The back end uses them for its notes on
// standard error (a wait that lasts, a key that ended the run) and for the
// progress line; the core's own port accesses, key polls and clock readings
// are the same with or without them.
#include <array>
#include <cstddef>
#include <string_view>

#include "driver/romburn.h"
#include "image/layout.h"

namespace romburn {
namespace {

// 4096-byte blocks in one 64 KB buffer.
constexpr std::uint16_t kBlocksPerBuffer = 16;
// A pass sends at most one buffer's blocks, and a 128 KB image has two.
constexpr std::uint16_t kMostBlocks = 2 * kBlocksPerBuffer;

// "the drive to take image block K of N" for every block K of an image of
// N blocks, as static text: entering a step allocates nothing.
struct BlockWords {
    static constexpr std::string_view kHead = "the drive to take image block ";
    static constexpr std::size_t kBytes = 48;
    char text[kBytes] = {};
    std::uint8_t length = 0;

    constexpr BlockWords() = default;
    constexpr BlockWords(unsigned block, unsigned blocks) {
        for (const char c : kHead) put(c);
        put_number(block);
        for (const char c : std::string_view(" of ")) put(c);
        put_number(blocks);
    }
    constexpr void put(char c) { text[length++] = c; }
    constexpr void put_number(unsigned n) {
        if (n >= 10) put(static_cast<char>('0' + n / 10));
        put(static_cast<char>('0' + n % 10));
    }
    constexpr std::string_view words() const { return {text, length}; }
};

// Row 0 for an image of one buffer, row 1 for two; column K-1 for block K.
using BlockTable = std::array<std::array<BlockWords, kMostBlocks>, 2>;
constexpr BlockTable make_block_table() {
    BlockTable table{};
    for (unsigned k = 1; k <= kMostBlocks; ++k) {
        if (k <= kBlocksPerBuffer) table[0][k - 1] = BlockWords(k, kBlocksPerBuffer);
        table[1][k - 1] = BlockWords(k, kMostBlocks);
    }
    return table;
}
constexpr BlockTable kBlockWords = make_block_table();
static_assert(kBlockWords[1][31].words() == "the drive to take image block 32 of 32");
static_assert(kBlockWords[0][0].words() == "the drive to take image block 1 of 16");

}  // namespace

void Romburn::enter(Step step) {
    RunStep told;
    switch (step) {
    case Step::Reset:
        waiting_for_ = "the drive to finish its reset";
        break;
    case Step::Inquiry:
        waiting_for_ = "the drive's answer to INQUIRY";
        break;
    case Step::ReadyForFlashWrite:
        waiting_for_ = "the drive to be ready for the flash-write command";
        break;
    case Step::FlashWrite:
        waiting_for_ = "the drive to take the flash-write command and ask for the image";
        break;
    case Step::ImageBlock: {
        const bool two_buffers = rom_size == image::kRomSize128K;
        const std::uint16_t blocks = two_buffers ? kMostBlocks : kBlocksPerBuffer;
        // A pass stops after a buffer's blocks, so the count stays within the table.
        if (blocks_sent_ < blocks) ++blocks_sent_;
        waiting_for_ = kBlockWords[two_buffers ? 1 : 0][blocks_sent_ - 1].words();
        told.block = blocks_sent_;
        told.blocks = blocks;
        break;
    }
    case Step::LastBlock:
        waiting_for_ = "the drive to finish with the image";
        break;
    case Step::Restart:
        waiting_for_ = "the drive to restart with its new firmware";
        break;
    case Step::NewRevision:
        waiting_for_ = "the restarted drive's answer to INQUIRY";
        break;
    case Step::RequestSense:
        waiting_for_ = "the drive's sense data (REQUEST SENSE)";
        break;
    }
    told.waiting_for = waiting_for_;
    told.flash_write_sent = flash_write_sent_;
    observer_.step(told);
}

}  // namespace romburn
