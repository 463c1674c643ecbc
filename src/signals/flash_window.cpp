#include "signals/flash_window.h"

#include "signals/signal_exit.h"

namespace romburn {

void FlashWindow::step(const RunStep& step) {
    if (!opened_) {
        if (!step.flash_write_sent) return;
        opened_ = true;
        ignore_output_signals();
        hold_terminating_signals();
        holding_ = true;
        return;
    }
    // The first step after the packet that sends no block: the image has
    // gone out (or the drive asks for no more of it).
    if (holding_ && step.block == 0) run_ended();
}

void FlashWindow::run_ended() {
    if (!holding_) return;
    holding_ = false;
    release_terminating_signals();
}

}  // namespace romburn
