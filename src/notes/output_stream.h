// One of the program's own output descriptors (standard output, standard
// error), written unbuffered with write(2). The first write that fails
// (EPIPE, EFBIG, ENOSPC, EIO, ...) stops this output for the rest of the
// run: nothing more is written to it, so an output that broke in the middle
// of a flash write never ends the run. The failure is kept for the note
// that says, once the run is over, which output is incomplete and why.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace romburn {

class OutputStream {
public:
    // `name` names the output in the note ("standard output").
    OutputStream(int fd, std::string_view name) : fd_(fd), name_(name) {}

    // Writes all of `bytes`, unless this output has failed.
    void write(std::string_view bytes);
    bool failed() const { return error_ != 0; }
    // "standard output is incomplete: Broken pipe" (no program name, no line
    // break) once a write has failed.
    std::optional<std::string> failure() const;

private:
    int fd_;
    std::string name_;
    int error_ = 0;  // errno of the first failed write
};

}  // namespace romburn
