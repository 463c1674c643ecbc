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

// The screen after a run: the verdict first, then romburn's transcript as
// plain lines (its headline, such as "Flash Rom Write 41h ERR!!", stays in
// view), then its notes once, then `tail` (the exit status and the record's
// line); within 24 rows, so the key's question fits below it, the earliest
// notes giving way to one line that says where they are.
std::string result_screen(const std::string& verdict, const std::string& transcript, const std::string& notes,
                          const std::string& tail);

}  // namespace romburn::medium
