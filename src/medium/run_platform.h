// The platform of one romburn run on the medium: the machine's IDE ports and
// seconds clock, the keys of both consoles, and romburn's transcript, notes
// and progress on both consoles as they come (not held until it ends).
#pragma once

#include "medium/consoles.h"
#include "medium/medium_system.h"
#include "notes/stderr_notes.h"
#include "platform/forwarding_platform.h"
#include "platform/run_observer.h"

namespace romburn::medium {

// The ports and the clock go to the machine unchanged; the keys and the
// text are the medium's.
class RunPlatform final : public ForwardingPlatform, public RunObserver {
public:
    RunPlatform(MediumSystem& system, Consoles& consoles);

    // A key typed on either console ends the run's wait, as on a terminal.
    bool _kbhit() override;
    void write(std::string_view text) override;
    void diagnostic(std::string_view text) override;
    // Times the step's waits for the notes and shows the progress line.
    void step(const RunStep& step) override;

private:
    MediumSystem& system_;
    Consoles& consoles_;
    StderrNotes notes_;
};

}  // namespace romburn::medium
