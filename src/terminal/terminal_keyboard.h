// The keyboard as the updater sees it: a poll that says whether a key is
// waiting on standard input, without taking it.
//
// On a terminal the line discipline is switched to non-canonical mode without
// echo, so one key press is waiting at once; FIONREAD then counts the bytes in
// the input queue without consuming them. The previous settings come back on
// every way out: when the object goes away (normal end, key abort, an error
// that unwinds) and on every signal that ends the process, before it ends
// (see signals/signal_exit.h). A stop (^Z, SIGTTIN, SIGTTOU) gives the
// terminal its settings back while the program is stopped; SIGCONT applies
// the program's settings again.
//
// When standard input is not a terminal, a byte waiting on it counts as a key:
// on a pipe, FIFO or socket a byte in its buffer; on a regular file a byte
// between the file position and its end. A closed or unreadable descriptor,
// /dev/null and anything else that cannot say how much is waiting mean no key.
// What the descriptor is (terminal, file, pipe, nothing open) is looked at
// once, when the keyboard is made: a descriptor closed then stays no key, even
// if the program later opens a file under its number.
#pragma once

#include <termios.h>

#include <optional>

#include "signals/signal_exit.h"

namespace romburn {

class TerminalKeyboard {
public:
    explicit TerminalKeyboard(int fd = 0);
    ~TerminalKeyboard();
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    // True while at least one byte is waiting; never reads it.
    bool key_waiting();
    // Takes the key that ended a wait out of the input, so that it does not
    // reach the shell when the program has ended. On a terminal in the
    // program's mode every byte waiting goes (one key can be several bytes,
    // an arrow key's escape sequence); elsewhere the one byte that counted as
    // the key. Never blocks: nothing is read when nothing is waiting, and
    // nothing on a terminal whose settings could not be changed (it would
    // wait for a whole line).
    void discard_key();
    bool is_terminal() const { return input_ == Input::Terminal; }

    // Puts the terminal settings back now (idempotent); the destructor calls it.
    void restore();

    int fd() const { return fd_; }

    // What the descriptor was when the keyboard was made.
    enum class Input { Terminal, RegularFile, Stream, None };
    const termios& saved_settings() const { return saved_; }
    const termios& raw_settings() const { return raw_; }

private:
    // Bytes waiting on a descriptor that is not a terminal, or -1 when it
    // cannot tell.
    long bytes_waiting_elsewhere();

    int fd_;
    Input input_ = Input::None;
    bool restored_ = true;
    termios saved_{};
    termios raw_{};
    std::optional<SignalScope> signals_;
};

}  // namespace romburn
