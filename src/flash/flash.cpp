// The vendor flash-write command (operation code 0xC7), the image sent in
// 4096-byte blocks on the drive's data requests, and the final status.
#include <string>

#include "device/ata.h"
#include "driver/romburn.h"
#include "image/layout.h"
#include "notes/note_text.h"

namespace romburn {
namespace {

// Data requests answered per 64 KB buffer: 16 blocks of 4096 bytes.
constexpr std::uint32_t kPassIterations = 16;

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

void Romburn::note_final_status(std::uint8_t status) {
    std::string text;
    switch (status) {
    case ata::kStatusNoBits:
    case ata::kStatusReady:
        text = note_text(
            "the drive ended the write with status %02Xh: it took the new firmware and restarted "
            "with it (its revision follows \"Result\").\n",
            static_cast<unsigned>(status));
        break;
    case ata::kStatusReadyErr:
    case ata::kStatusReadySeekErr:
        text = note_text(
            "the drive ended the write with status %02Xh: it refused or failed the write. Its "
            "old firmware is probably intact only if it refused the command; if it failed while "
            "writing, its firmware may be incomplete: keep the drive powered and run a new update.\n",
            static_cast<unsigned>(status));
        break;
    default:
        text = note_text(
            "the drive ended the write with status %02Xh, which reports neither success nor an "
            "error: the write may not have completed and the drive's firmware may be incomplete: "
            "keep the drive powered and run a new update.\n",
            static_cast<unsigned>(status));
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
        note_final_status(status);
        result = kExitWriteComplete;
        break;
    case ata::kStatusReadyErr:
        print("Flash Rom Write 41h ERR!!\n");
        enter(Step::RequestSense);
        req_sense();
        note_final_status(status);
        result = kExitWriteError41;
        break;
    case ata::kStatusReadySeekErr:
        print("Flash Rom Write 51h ERR!!\n");
        enter(Step::RequestSense);
        req_sense();
        note_final_status(status);
        result = kExitWriteError51;
        break;
    default:
        print("Flash Rom write was not correctly completed.\n");
        note_final_status(status);
        result = kExitNotCompleted;
        break;
    }
}

}  // namespace romburn
