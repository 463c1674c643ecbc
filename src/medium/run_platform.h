// The platform of one romburn run on the medium: the machine's IDE ports and
// seconds clock, the keys of both consoles, and romburn's transcript, notes
// and progress on both consoles as they come (not held until it ends).
#pragma once

#include "medium/consoles.h"
#include "medium/medium_system.h"
#include "platform/platform.h"
#include "platform/run_observer.h"
#include "notes/stderr_notes.h"

namespace romburn::medium {

class RunPlatform final : public Platform, public RunObserver {
public:
    RunPlatform(MediumSystem& system, Consoles& consoles);

    std::uint8_t _inp(std::uint16_t port) override { return system_.machine()._inp(port); }
    void _outp(std::uint16_t port, std::uint8_t value) override { system_.machine()._outp(port, value); }
    std::uint16_t _inpw(std::uint16_t port) override { return system_.machine()._inpw(port); }
    void _outpw(std::uint16_t port, std::uint16_t value) override { system_.machine()._outpw(port, value); }
    std::uint32_t time() override { return system_.machine().time(); }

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
