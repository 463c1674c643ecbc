// Follows a run's steps (run_observer.h's RunStep) and guards the stretch in
// which a stopped run leaves the drive with part of its firmware. From the
// step that follows the flash-write packet on:
//   - SIGPIPE and SIGXFSZ are ignored for the rest of the process: a broken
//     pipe or a full file stops the output that failed, never the run;
//   - until the last image block has gone out, the terminating signals that
//     are sent to the process are held; they act right after that block
//     (the drive then programs its flash by itself), or when the run ends
//     without it (a key, or a drive that stopped asking for data).
// The signal mechanics are signals/signal_exit.h's; this class only says
// when. A back end that takes no part (a unit test's) never makes one.
#pragma once

#include "platform/run_observer.h"

namespace romburn {

class FlashWindow {
public:
    FlashWindow() = default;
    ~FlashWindow() { run_ended(); }
    FlashWindow(const FlashWindow&) = delete;
    FlashWindow& operator=(const FlashWindow&) = delete;

    void step(const RunStep& step);
    // The run is over: signals still held act now.
    void run_ended();

private:
    bool opened_ = false;   // the flash-write packet has gone out
    bool holding_ = false;  // terminating signals are held
};

}  // namespace romburn
