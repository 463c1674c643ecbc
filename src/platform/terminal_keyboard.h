// The keyboard as the updater sees it: a poll that says whether a key is
// waiting on standard input, without taking it.
//
// On a terminal the line discipline is switched to non-canonical mode without
// echo, so one key press is waiting at once; FIONREAD then counts the bytes in
// the input queue without consuming them. The previous settings come back on
// every way out: when the object goes away (normal end, key abort, an error
// that unwinds) and on SIGINT, SIGTERM, SIGHUP and SIGQUIT, whose handler
// restores the terminal and then re-raises the signal with its default action.
//
// When standard input is not a terminal, a byte waiting on it counts as a key:
// on a pipe, FIFO or socket a byte in its buffer; on a regular file a byte
// between the file position and its end. A closed or unreadable descriptor,
// /dev/null and anything else that cannot say how much is waiting mean no key.
#pragma once

#include <termios.h>

namespace romburn {

class TerminalKeyboard {
public:
    explicit TerminalKeyboard(int fd = 0);
    ~TerminalKeyboard();
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    // True while at least one byte is waiting; never reads it.
    bool key_waiting();
    bool is_terminal() const { return is_terminal_; }

    // Puts the terminal settings back now (idempotent); the destructor calls it.
    void restore();

private:
    int fd_;
    bool is_terminal_ = false;
    bool restored_ = true;
    termios saved_{};
};

}  // namespace romburn
