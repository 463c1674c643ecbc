#include "platform/terminal_keyboard.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace romburn {

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd) {
    if (::isatty(fd_) == 1 && ::tcgetattr(fd_, &saved_) == 0) {
        is_terminal_ = true;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(fd_, TCSANOW, &raw) == 0) restored_ = false;
    }
}

TerminalKeyboard::~TerminalKeyboard() {
    if (!restored_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

bool TerminalKeyboard::key_waiting() {
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) return false;
    return waiting > 0;
}

}  // namespace romburn
