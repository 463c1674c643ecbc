// One run of romburn on the medium, in this process with a fresh run state:
// the command line, the channel rules (no driver may hold the channel), the
// right to the channel's ports, then the update, its transcript and notes on
// the consoles as they come. Returns what the run showed of the drive's
// firmware, its exit status included.
#pragma once

#include <string>
#include <vector>

#include "flash/firmware_verdict.h"
#include "medium/consoles.h"
#include "medium/medium_system.h"

namespace romburn::medium {

// `words`: romburn's arguments (the image name and the option word, if any).
RunOutcome run_romburn(MediumSystem& system, Consoles& consoles, const std::vector<std::string>& words);

}  // namespace romburn::medium
