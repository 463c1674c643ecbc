// Runs an executable of ours like run_program, but a run that has not ended
// after a deadline is killed and reported as hung, so a program that blocks
// (on a FIFO, say) fails its test instead of holding the suite. The deadline
// only guards against a hang; no test asserts how long a run takes.
#pragma once

#include "support/run_program.h"

namespace romburn::test {

struct DeadlineOutcome {
    bool hung = false;  // killed at the deadline
    ProgramOutcome outcome;
};

DeadlineOutcome run_program_with_deadline(const ProgramRun& run, int deadline_seconds = 20);

}  // namespace romburn::test
