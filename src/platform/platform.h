// The seam between the updater and the machine it runs on: the PC's I/O port
// space, the keyboard, the seconds clock and the console. The updater core
// never reaches hardware, the terminal, the clock or stdout except through it.
#pragma once

#include <cstdint>
#include <string_view>

namespace romburn {

// Where the run stands, for the notes that a back end writes on its own: a
// wait that lasts, a key that ended the run, the progress line.
struct RunStep {
    // What the waits of this step wait for, in words ("the drive's answer to
    // INQUIRY"); valid until the next step.
    std::string_view waiting_for;
    // The flash-write packet has gone out: from here on a stopped run can
    // leave the drive with incomplete firmware.
    bool flash_write_sent = false;
    // The image block going out, counted from 1, and the blocks of the
    // image; both 0 when no block is going out.
    std::uint16_t block = 0;
    std::uint16_t blocks = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // One 8-bit IN from the port; performed at once, never cached.
    virtual std::uint8_t _inp(std::uint16_t port) = 0;
    // One 8-bit OUT of the value to the port.
    virtual void _outp(std::uint16_t port, std::uint8_t value) = 0;
    // One 16-bit IN (a single word access). Used on the Data register only.
    virtual std::uint16_t _inpw(std::uint16_t port) = 0;
    // One 16-bit OUT (a single word access). Used on the Data register only.
    virtual void _outpw(std::uint16_t port, std::uint16_t value) = 0;

    // True while a key is waiting; never takes the key out of the buffer.
    virtual bool _kbhit() = 0;
    // The calendar clock in whole seconds.
    virtual std::uint32_t time() = 0;

    // The program's console text (standard output).
    virtual void write(std::string_view text) = 0;
    // A note for the person at the console that is not part of the
    // program's own transcript (standard error), whole lines. The back end
    // starts every line with the program's name and a colon where the text
    // does not already (platform/stderr_notes.h).
    virtual void diagnostic(std::string_view text) = 0;

    // The run has entered a step. A back end may time the step's waits by
    // its own clock at its key polls, say where the run stopped when a key
    // ended it, and show a progress line; none of this touches a port, the
    // key or the clock that time() reads. Default: nothing.
    virtual void step(const RunStep&) {}
};

}  // namespace romburn
