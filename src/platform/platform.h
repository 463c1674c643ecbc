// The seam between the updater and the machine it runs on: the PC's I/O port
// space, the keyboard, the seconds clock and the console. The updater core
// never reaches hardware, the terminal, the clock or stdout except through it.
// Every operation is pure: a decorator (platform/forwarding_platform.h) or a
// back end cannot leave one out. Where the run stands goes to a separate
// observer (platform/run_observer.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace romburn {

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
    // does not already (notes/stderr_notes.h).
    virtual void diagnostic(std::string_view text) = 0;
};

}  // namespace romburn
