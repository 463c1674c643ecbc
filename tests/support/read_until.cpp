/*
 * Collects output in short polls, searching the whole text each time, so a marker split across two
 * reads is still found.
 */
#include "support/read_until.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "support/child_process.h"

namespace romburn::test {

bool read_until(int fd, std::string& text, const std::string& marker) {
    const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
    while (text.find(marker) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd ready{fd, POLLIN, 0};
        // The 100 ms limit brings a silent stream back to the deadline check.
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace romburn::test
