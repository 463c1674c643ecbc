// The keyboard as the updater sees it: a poll that says whether a key is
// waiting on standard input, without taking it.
#pragma once

#include <termios.h>

namespace romburn {

class TerminalKeyboard {
public:
    // When `fd` is a terminal, switches it to non-canonical mode without echo
    // so that a single key press is waiting at once; the previous settings
    // come back when the object goes away.
    explicit TerminalKeyboard(int fd = 0);
    ~TerminalKeyboard();
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    // True while at least one byte is waiting; never reads it.
    bool key_waiting();
    bool is_terminal() const { return is_terminal_; }

private:
    int fd_;
    bool is_terminal_ = false;
    bool restored_ = true;
    termios saved_{};
};

}  // namespace romburn
