// ROMBURN_SIM_REPLAY=PATH for romburn-sim: the updater runs against a
// recorded trace instead of the simulated drive.
//
// Exit statuses: the program's own when the run matches the trace to its
// end; 3 when an access differs from the trace, the program wants more than
// the trace holds, or events are left over when it ends (one line on
// standard error naming the trace line); 2 before anything runs when the
// trace cannot be read or parsed, or another ROMBURN_SIM_* variable is set
// too (the trace is the whole machine).
#pragma once

#include <optional>
#include <span>

#include "trace/trace_open.h"

namespace romburn::sim {

inline constexpr int kExitReplayDiffers = 3;

// Nothing when ROMBURN_SIM_REPLAY is unset or empty; otherwise the replay's
// exit status. `environment` is the process's environment (environ);
// `kept` the files a trace of the run must not replace.
std::optional<int> replay_if_requested(int argc, char** argv, const char* const* environment,
                                       std::span<const trace::KeptFile> kept);

}  // namespace romburn::sim
