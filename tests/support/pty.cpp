/*
 * Wraps a pseudo-terminal pair whose descriptors stay -1 when it cannot be opened, which the
 * destructor checks before closing.
 */
#include "support/pty.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace romburn::test {

Pty::Pty() { ::openpty(&master, &slave, nullptr, nullptr, nullptr); }

Pty::~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
}

void Pty::make_raw() const {
    termios settings{};
    ::tcgetattr(slave, &settings);
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both at 0, a read on the slave side returns at once, even when nothing waits.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(slave, TCSANOW, &settings);
}

int Pty::waiting() const {
    int count = -1;
    if (::ioctl(slave, FIONREAD, &count) != 0) return -1;
    return count;
}

}  // namespace romburn::test
