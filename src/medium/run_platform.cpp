/*
 * Turns the run's callbacks into output on both consoles. Key polls, steps and notes go through
 * notes_, which decides what text is due. Port accesses and the clock fall through
 * ForwardingPlatform to the machine.
 */
#include "medium/run_platform.h"

#include <string>

namespace romburn::medium {

RunPlatform::RunPlatform(MediumSystem& system, Consoles& consoles)
    : ForwardingPlatform(system.machine()), system_(system), consoles_(consoles), notes_("romburn") {}

bool RunPlatform::_kbhit() {
    const bool hit = system_.key_waiting();
    const std::string said = hit ? notes_.key_ended_run() : notes_.no_key(system_.now_ns());
    if (!said.empty()) consoles_.note(said);
    return hit;
}

// The text notes_ returns is dropped, but the call records whether the transcript's line is open,
// so a later note knows to begin with a line break.
void RunPlatform::write(std::string_view text) {
    // Without the self-overwriting progress line there is nothing to erase.
    notes_.console(text);
    consoles_.transcript(text);
}

void RunPlatform::diagnostic(std::string_view text) { consoles_.note(notes_.note(text)); }

void RunPlatform::step(const RunStep& step) {
    notes_.step(step, system_.now_ns());
    if (step.block == 0) return;
    const std::string line =
        "sending block " + std::to_string(step.block) + " of " + std::to_string(step.blocks) + "\n";
    consoles_.progress(step.block, step.blocks, notes_.note(line));
}

}  // namespace romburn::medium
