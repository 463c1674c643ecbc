// Reading a child's output (a pipe, a pseudo-terminal's master side) while
// it runs, up to a text the test waits for.
#pragma once

#include <string>

namespace romburn::test {

// Reads `fd` into `text` until `marker` has arrived; false at the end of the
// stream or after a deadline that only keeps a broken build from hanging
// the suite.
bool read_until(int fd, std::string& text, const std::string& marker);

}  // namespace romburn::test
