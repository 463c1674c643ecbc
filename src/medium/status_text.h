// What each exit status of romburn means for the drive, in words for the
// person at the screen; each agrees with romburn's own note on the drive's
// final status (and with its notes when a key or a refusal ended the run).
#pragma once

#include <string>

namespace romburn::medium {

// The explanation of `status`, one paragraph ending with a line break.
std::string explain_status(int status);

}  // namespace romburn::medium
