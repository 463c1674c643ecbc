// What became of the drive's firmware, in words for the person at the
// screen, and what to do next: the verdict that romburn's own completion
// note gives, said once at the top of the result.
#pragma once

#include <string>

#include "flash/firmware_verdict.h"

namespace romburn::medium {

// One paragraph ending with a line break. `position` names the drive
// ("secondary master"); `revision_before` is what it reported before the
// run (empty when it did not say).
std::string verdict_paragraph(const RunOutcome& outcome, const std::string& position,
                              const std::string& revision_before);

}  // namespace romburn::medium
