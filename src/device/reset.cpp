// ATAPI soft reset with the signature check, and the wait for a drive that
// restarts by itself after its flash has been programmed. Both look for the
// ATAPI signature: Byte Count High 0xEB, Byte Count Low 0x14.
#include "device/ata.h"
#include "driver/romburn.h"
#include "driver/run_notes.h"

namespace romburn {

void Romburn::power_off_chk() {
    reset_start();
    loop_timer1();
    reset_finish();
}

void Romburn::reset_start() {
    drive_sel();
    // Zero the byte count first, so a device that ignores the reset and keeps
    // what was written fails the check.
    platform_._outp(byteCtH_reg, 0x00);
    platform_._outp(byteCtL_reg, 0x00);
    platform_._outp(command_reg, ata::kCmdDeviceReset);
}

void Romburn::reset_finish() {
    // The signature is read once, whether or not BSY is still set.
    drive_sel();
    reset_byte_count_high = platform_._inp(byteCtH_reg);
    reset_byte_count_low = platform_._inp(byteCtL_reg);
    const auto reg = static_cast<std::uint16_t>(reset_byte_count_high << 8 | reset_byte_count_low);
    if (reg != ata::kSignature) {
        print("ERROR\n");
        print("Diagnostics Error! Turn off the power and try again.\n");
        note(no_signature_note(data_reg == ata::kPrimary.base, m_s_drv == 'S', reset_byte_count_high,
                               reset_byte_count_low));
        result = kExitNoSignature;
        end_run(result);
    }
    drive_sel();
    busy_st_chk();
}

void Romburn::wait_resetEnd() {
    drive_sel();
    busy_st_chk();
    loop_timer1();
    loop_timer1();

    // One pass: read the register, pause, select, wait out BSY, poll the key.
    // The value tested is the one read at the start of the pass.
    const auto poll_until = [this](std::uint16_t port, std::uint8_t awaited) {
        drive_sel();
        std::uint16_t resul = platform_._inp(port);
        while (resul != awaited) {
            resul = platform_._inp(port);
            loop_timer();
            drive_sel();
            busy_st_chk();
            poll_key();
        }
    };
    poll_until(byteCtL_reg, ata::kSignatureLow);
    poll_until(byteCtH_reg, ata::kSignatureHigh);
}

}  // namespace romburn
