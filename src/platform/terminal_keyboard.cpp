#include "platform/terminal_keyboard.h"

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace romburn {
namespace {

// The one record a signal handler may use: which terminal to put back and
// with what settings. Written only while the handlers are not installed;
// read by the handler through tcsetattr, which is async-signal-safe.
struct TerminalRecord {
    volatile std::sig_atomic_t armed = 0;
    int fd = -1;
    termios settings{};
};
TerminalRecord g_terminal_record;  // NOLINT: needed by the signal handler

constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_and_reraise(int signal_number) {
    if (g_terminal_record.armed != 0) {
        ::tcsetattr(g_terminal_record.fd, TCSANOW, &g_terminal_record.settings);
        g_terminal_record.armed = 0;
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    ::raise(signal_number);
}

void install_restore_handlers() {
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : kRestoreSignals) sigaddset(&action.sa_mask, signal_number);
    action.sa_flags = SA_RESETHAND;
    for (const int signal_number : kRestoreSignals) {
        struct sigaction previous {};
        ::sigaction(signal_number, nullptr, &previous);
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal_number, &action, nullptr);
    }
}

void remove_restore_handlers() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (const int signal_number : kRestoreSignals) {
        struct sigaction current {};
        ::sigaction(signal_number, nullptr, &current);
        if (current.sa_handler == restore_and_reraise) ::sigaction(signal_number, &default_action, nullptr);
    }
}

// Bytes waiting on a descriptor that is not a terminal, or -1 when it cannot tell.
long bytes_waiting_elsewhere(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    if (S_ISREG(info.st_mode)) {
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        if (position < 0) return -1;
        return info.st_size > position ? static_cast<long>(info.st_size - position) : 0;
    }
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode)) {
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0) return -1;
        return waiting;
    }
    return -1;
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd) {
    if (::isatty(fd_) != 1 || ::tcgetattr(fd_, &saved_) != 0) return;
    is_terminal_ = true;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;

    // Arm the record before the settings change, so a signal in between
    // still finds the settings to put back.
    g_terminal_record.fd = fd_;
    g_terminal_record.settings = saved_;
    g_terminal_record.armed = 1;
    install_restore_handlers();
    if (::tcsetattr(fd_, TCSANOW, &raw) == 0) {
        restored_ = false;
    } else {
        g_terminal_record.armed = 0;
        remove_restore_handlers();
    }
}

TerminalKeyboard::~TerminalKeyboard() { restore(); }

void TerminalKeyboard::restore() {
    if (restored_) return;
    ::tcsetattr(fd_, TCSANOW, &saved_);
    restored_ = true;
    g_terminal_record.armed = 0;
    remove_restore_handlers();
}

bool TerminalKeyboard::key_waiting() {
    if (is_terminal_) {
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) != 0) return false;
        return waiting > 0;
    }
    return bytes_waiting_elsewhere(fd_) > 0;
}

}  // namespace romburn
