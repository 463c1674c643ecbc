// Status waits and delays. Every wait polls a register without a pause; the
// busy wait is the one that a waiting key ends. The DRQ wait and the data-in
// loop, which a drive could otherwise hold for ever, also give up after a
// number of ticks of the seconds clock.
#include "device/ata.h"
#include "driver/romburn.h"

namespace romburn {

void Romburn::busy_st_chk() {
    result = platform_._inp(status_reg);
    while ((result & ata::kStatusBsy) != 0) {
        drive_sel();
        result = platform_._inp(status_reg);
        poll_key();
    }
}

void Romburn::poll_key() {
    stop = platform_._kbhit() ? 1 : 0;
    if (stop != 0) {
        result = 0;
        end_run(0);
    }
}

void Romburn::check_limit(WaitLimit& limit, const char* what) {
    // Counts changes of the seconds reading rather than comparing against a
    // deadline, so a clock stepped forward or back cannot end or stretch the
    // wait by more than one tick.
    const std::uint32_t now = platform_.time();
    if (!limit.started) {
        limit.started = true;
        limit.last = now;
        return;
    }
    if (now != limit.last) {
        limit.last = now;
        if (++limit.ticks >= kDrqWaitLimitSeconds) {
            platform_.diagnostic(what);
            result = 0;
            end_run(0);
        }
    }
}

void Romburn::DRQ_asrt_chk() {
    WaitLimit limit;
    result = platform_._inp(status_reg);
    while ((result & ata::kStatusDrq) == 0) {
        poll_key();
        check_limit(limit, "The drive did not raise DRQ within 10 seconds; the run was stopped.\n");
        result = platform_._inp(status_reg);
    }
}

void Romburn::err_st_chk() {
    result = platform_._inp(future_reg);  // the Error register, not Status
    if ((result & ata::kErrorBit0) != 0) print("Gee! Err! Please,retry! \n");
}

void Romburn::loop_timer() {
    // The passes are the delay: tmconst is volatile so that every pass runs.
    tmconst = 0;
    while (tmconst != kShortDelayPasses) {
        tmconst = static_cast<std::int16_t>(tmconst + 1);
        ++short_delay_passes;
    }
}

void Romburn::loop_timer1() { wait_past(platform_.time()); }

void Romburn::wait_past(std::uint32_t reading) {
    // Ends when the seconds reading first differs from the start reading: the
    // next tick, or a clock that was stepped while waiting.
    while (platform_.time() == reading) {
    }
}

}  // namespace romburn
