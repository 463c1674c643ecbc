// Where a run stands, for whoever writes notes about it on its own: a wait
// that lasts, a key that ended the run, the progress line, the stretch of a
// flash write. The core tells its observer, given beside the platform, of
// every step it enters; an observer touches no port, key or clock that the
// core reads through the platform, so the run's traffic is the same
// whatever observes it.
#pragma once

#include <cstdint>
#include <string_view>

namespace romburn {

struct RunStep {
    // What the waits of this step wait for, in words ("the drive's answer to
    // INQUIRY"); static text.
    std::string_view waiting_for;
    // The flash-write packet has gone out: from here on a stopped run can
    // leave the drive with incomplete firmware.
    bool flash_write_sent = false;
    // The image block going out, counted from 1, and the blocks of the
    // image; both 0 when no block is going out.
    std::uint16_t block = 0;
    std::uint16_t blocks = 0;
};

class RunObserver {
public:
    virtual ~RunObserver() = default;

    // The run has entered a step.
    virtual void step(const RunStep& step) = 0;
};

// An observer for a run that nobody watches (a probe of a drive, an image
// check).
class NoRunObserver final : public RunObserver {
public:
    void step(const RunStep&) override {}
};

}  // namespace romburn
