// The steps of a run as the back end hears of them: what the program waits
// for in each, in words, whether the flash-write packet has gone out, and
// which image block is going out. The back end uses them for its notes on
// standard error (a wait that lasts, a key that ended the run) and for the
// progress line; the core's own port accesses, key polls and clock readings
// are the same with or without them.
#include <cstdio>

#include "driver/romburn.h"
#include "image/layout.h"

namespace romburn {
namespace {

// 4096-byte blocks in one 64 KB buffer.
constexpr std::uint16_t kBlocksPerBuffer = 16;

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
            const std::uint16_t blocks =
                rom_size == image::kRomSize128K ? 2 * kBlocksPerBuffer : kBlocksPerBuffer;
            ++blocks_sent_;
            char text[64];
            std::snprintf(text, sizeof text, "the drive to take image block %u of %u", unsigned{blocks_sent_},
                          unsigned{blocks});
            waiting_for_ = text;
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
    platform_.step(told);
}

}  // namespace romburn
