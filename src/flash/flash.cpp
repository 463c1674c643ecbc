// The vendor flash-write command (operation code 0xC7), the image sent in
// 4096-byte blocks on the drive's data requests, and the final status.
#include <string>

#include "device/ata.h"
#include "driver/romburn.h"
#include "image/layout.h"
#include "driver/note_text.h"

namespace romburn {
namespace {

// Data requests answered per 64 KB buffer: 16 blocks of 4096 bytes.
constexpr std::uint32_t kPassIterations = 16;
// Blocks of a 64 KB and of a 128 KB image.
constexpr std::uint16_t kOneBufferBlocks = 16;
constexpr std::uint16_t kTwoBufferBlocks = 32;

// Fixed-format sense data: the response code (current or deferred errors),
// the sense key in byte 2, ASC and ASCQ in bytes 12 and 13.
constexpr std::uint8_t kSenseResponseMask = 0x7F;
constexpr std::uint8_t kSenseCurrent = 0x70;
constexpr std::uint8_t kSenseDeferred = 0x71;
constexpr std::size_t kSenseKeyOffset = 2;
constexpr std::uint8_t kSenseKeyMask = 0x0F;
constexpr std::size_t kSenseAscOffset = 12;
constexpr std::size_t kSenseAscqOffset = 13;
constexpr std::size_t kSenseFixedBytes = 14;

}  // namespace

std::array<std::uint16_t, 6> Romburn::flash_write_words() const {
    return {ata::kOpFlashWrite, drive_name, rom_size, sum_data, rom_version12, rom_version34};
}

void Romburn::write_flash_cdb() {
    // The caller has masked the interrupt, selected the device and seen BSY clear.
    issue_packet(flash_write_words());
    // From here on a stopped run can leave the drive's flash half written.
    flash_write_sent_ = true;
    enter(Step::FlashWrite);
    loop_timer();
    busy_st_chk();
    err_st_chk();
}

void Romburn::data_write() {
    // One pass over a buffer: an iteration sends a block only when the drive
    // shows DRQ and then, in two separate reads, Interrupt Reason with I/O
    // clear and CoD clear. The loop test looks at whatever byte was read last.
    // Both passes stop after 16 iterations: a drive that asks for more than
    // the image holds would otherwise receive the same buffer again.
    blocks_sent_ = 0;
    const auto pass = [this](Buffer& buffer) {
        data_temp.point_at(buffer);
        result = platform_._inp(status_reg);
        for (i = 1; (result & ata::kStatusDrq) != 0 && i <= kPassIterations; ++i) {
            result = platform_._inp(intReason_reg);
            if ((result & ata::kReasonIo) != 0) continue;
            result = platform_._inp(intReason_reg);
            if ((result & ata::kReasonCod) != 0) continue;
            enter(Step::ImageBlock);
            data_send();
            busy_st_chk();
        }
    };
    pass(data1);
    if (rom_size != image::kRomSize128K) return;
    pass(data2);
}

void Romburn::data_send() {
    b_count = ata::kFlashBlockBytes;
    // 2048 word writes back to back; the low half of each word is the byte
    // at the even offset, so the drive receives the image in file order.
    for (bi_count = 0; bi_count < b_count; bi_count = static_cast<std::uint16_t>(bi_count + 2)) {
        platform_._outpw(data_reg, data_temp.load());
        data_temp.advance();
    }
}

RunOutcome Romburn::outcome(int status) const {
    RunOutcome told;
    told.status = status;
    told.flash_write_sent = flash_write_sent_;
    told.blocks_taken = blocks_sent_;
    told.blocks = rom_size == image::kRomSize128K ? kTwoBufferBlocks : kOneBufferBlocks;
    told.image_version = image::version_bytes(rom_version12, rom_version34);
    if (status == kExitWriteError41 || status == kExitWriteError51) {
        // Fixed-format sense data, as REQUEST SENSE stored it from byte 0 of data1.
        const std::size_t bytes = std::size_t{2} * len;
        const std::uint8_t response = data1[0] & kSenseResponseMask;
        if (bytes >= kSenseFixedBytes && (response == kSenseCurrent || response == kSenseDeferred)) {
            told.sense_read = true;
            told.sense_key = data1[kSenseKeyOffset] & kSenseKeyMask;
            told.asc = data1[kSenseAscOffset];
            told.ascq = data1[kSenseAscqOffset];
        }
    }
    if (status == kExitWriteComplete) told.revision_after = drive_revision.data();
    return told;
}

void Romburn::note_final_status(std::uint8_t status, std::uint8_t exit_status) {
    // The verdict reads the run as it ends with the row's exit status.
    const RunOutcome told = outcome(exit_status);
    const FirmwareVerdict verdict = decide_firmware(told);
    const auto code = static_cast<unsigned>(status);
    std::string text;
    switch (exit_status) {
    case kExitWriteComplete:
        if (verdict == FirmwareVerdict::Updated) {
            text = note_text(
                "the drive ended the write with status %02Xh: it took the new firmware and restarted "
                "with it (its revision follows \"Result\").\n",
                code);
        } else {
            text = note_text(
                "the drive ended the write with status %02Xh and restarted, but it reports version %s, not "
                "the image's %s: its firmware is not known to be the new one: keep the drive powered and run "
                "the update again with the same image.\n",
                code, told.revision_after.c_str(), version_text(told.image_version).c_str());
        }
        break;
    case kExitWriteError41:
    case kExitWriteError51:
        if (verdict == FirmwareVerdict::Unchanged) {
            text = note_text(
                "the drive ended the write with status %02Xh: it refused the flash-write command before "
                "taking any of the image, so its firmware is unchanged.\n",
                code);
        } else {
            text = note_text(
                "the drive ended the write with status %02Xh after taking %u of the image's %u blocks; it did "
                "not say it refused the command, so its firmware may be incomplete: keep the drive powered "
                "and run the update again with the same image.\n",
                code, unsigned{told.blocks_taken}, unsigned{told.blocks});
        }
        break;
    default:
        text = note_text(
            "the drive ended the write with status %02Xh, which reports neither success nor an "
            "error: the write may not have completed and the drive's firmware may be incomplete: "
            "keep the drive powered and run a new update.\n",
            code);
        break;
    }
    platform_.diagnostic(text);
}

void Romburn::result_disp() {
    drive_sel();
    result = platform_._inp(status_reg);
    const std::uint8_t status = result;
    switch (status) {
    case ata::kStatusNoBits:
    case ata::kStatusReady:
        enter(Step::Restart);
        wait_resetEnd();
        print("Result ");
        enter(Step::NewRevision);
        inquiry();
        print("Flash Rom Write complete!!\n");
        print("\n\n");
        note_final_status(status, kExitWriteComplete);
        result = kExitWriteComplete;
        break;
    case ata::kStatusReadyErr:
        print("Flash Rom Write 41h ERR!!\n");
        enter(Step::RequestSense);
        req_sense();
        note_final_status(status, kExitWriteError41);
        result = kExitWriteError41;
        break;
    case ata::kStatusReadySeekErr:
        print("Flash Rom Write 51h ERR!!\n");
        enter(Step::RequestSense);
        req_sense();
        note_final_status(status, kExitWriteError51);
        result = kExitWriteError51;
        break;
    default:
        print("Flash Rom write was not correctly completed.\n");
        note_final_status(status, kExitNotCompleted);
        result = kExitNotCompleted;
        break;
    }
}

}  // namespace romburn
