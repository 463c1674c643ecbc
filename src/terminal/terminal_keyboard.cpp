#include "terminal/terminal_keyboard.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace romburn {
namespace {

// Signal actions: the saved settings back on a way out or a stop, the
// program's own settings again on SIGCONT. tcsetattr is async-signal-safe.
void restore_saved(void* context) {
    auto* keyboard = static_cast<TerminalKeyboard*>(context);
    ::tcsetattr(keyboard->fd(), TCSANOW, &keyboard->saved_settings());
}
void apply_raw(void* context) {
    auto* keyboard = static_cast<TerminalKeyboard*>(context);
    ::tcsetattr(keyboard->fd(), TCSANOW, &keyboard->raw_settings());
}

// What a descriptor that is not a terminal is, looked at once: a descriptor
// keeps its kind while it is open, and a poll then costs one or two system
// calls instead of three.
TerminalKeyboard::Input input_kind(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return TerminalKeyboard::Input::None;
    if (S_ISREG(info.st_mode)) return TerminalKeyboard::Input::RegularFile;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode)) {
        return TerminalKeyboard::Input::Stream;
    }
    return TerminalKeyboard::Input::None;
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd) {
    if (::isatty(fd_) != 1 || ::tcgetattr(fd_, &saved_) != 0) {
        input_ = input_kind(fd_);
        return;
    }
    input_ = Input::Terminal;
    raw_ = saved_;
    raw_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw_.c_cc[VMIN] = 0;
    raw_.c_cc[VTIME] = 0;

    // The actions go in before the settings change, so a signal in between
    // still finds the settings to put back.
    signals_.emplace(SignalActions{restore_saved, restore_saved, apply_raw, this});
    if (::tcsetattr(fd_, TCSANOW, &raw_) == 0) {
        restored_ = false;
    } else {
        signals_.reset();
    }
}

TerminalKeyboard::~TerminalKeyboard() { restore(); }

void TerminalKeyboard::restore() {
    if (restored_) return;
    ::tcsetattr(fd_, TCSANOW, &saved_);
    restored_ = true;
    signals_.reset();
}

void TerminalKeyboard::discard_key() {
    if (is_terminal()) {
        if (restored_) return;
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) != 0) return;
        char bytes[64];
        while (waiting > 0) {
            const ssize_t got = ::read(fd_, bytes, std::min(sizeof bytes, static_cast<std::size_t>(waiting)));
            if (got <= 0) return;
            waiting -= static_cast<int>(got);
        }
        return;
    }
    if (bytes_waiting_elsewhere() <= 0) return;
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd_, &byte, 1);
}

bool TerminalKeyboard::key_waiting() {
    if (is_terminal()) {
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) != 0) return false;
        return waiting > 0;
    }
    return bytes_waiting_elsewhere() > 0;
}

long TerminalKeyboard::bytes_waiting_elsewhere() {
    switch (input_) {
    case Input::RegularFile: {
        // The file may grow while the run goes on: its size is read each time.
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return -1;
        const off_t position = ::lseek(fd_, 0, SEEK_CUR);
        if (position < 0) return -1;
        return info.st_size > position ? static_cast<long>(info.st_size - position) : 0;
    }
    case Input::Stream: {
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) == 0) return waiting;
        // A device that cannot count its input (/dev/null) never will.
        if (errno == ENOTTY || errno == EINVAL) input_ = Input::None;
        return -1;
    }
    case Input::Terminal:
    case Input::None:
        break;
    }
    return -1;
}

}  // namespace romburn
