// The text of a trace line. One event a line:
//
//   in8 0x177 0x50 Status DRDY DSC       (in8|out8|in16|out16 PORT VALUE REGISTER [DECODED...])
//   kbhit 0
//   time 1593835520
//   repeat 4711 3                        (the previous 3 event lines occur 4711 more times)
//   # a comment
//
// Ports are 0x and at least three lowercase hex digits, byte values two and
// word values four. The register is named from the direction and the port's
// offset in either IDE channel ("-" for a port outside both). Status and
// Alternate Status reads list their set bits, Interrupt Reason reads CoD, IO
// and REL, Command writes the command and Device Control writes nIEN and SRST.
//
// The event formatting neither allocates nor touches the locale, so a signal
// handler may use it to write out the last lines of a trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/quoted_text.h"
#include "trace/trace_event.h"

namespace romburn::trace {

// Room for the longest event or repeat line, its line break included.
inline constexpr std::size_t kMaxEventLine = 96;

// Writes the event's line and its line break to `out` (kMaxEventLine bytes
// of room); returns the number of bytes written.
std::size_t format_event(const Event& event, char* out);
// Writes "repeat COUNT LINES" and its line break; returns the bytes written.
std::size_t format_repeat(std::uint64_t count, std::uint32_t lines, char* out);

// The line of a port access whose text depends on the value only through
// its hex digits (every register without decoded bits or names): the text
// with room for the digits, for formatting the same access again quickly.
struct LineTemplate {
    static constexpr std::size_t kBytes = 48;
    char text[kBytes];
    std::uint8_t value_at;  // where the hex digits go
    std::uint8_t digits;    // 2 or 4
    std::uint8_t length;    // the whole line, its line break included
};
// False for an access whose line has decoded words, or that is no port access.
bool make_template(Kind kind, std::uint16_t port, LineTemplate& line);
// Two lowercase hex digits for every byte value.
struct HexPairs {
    char pair[256][2];
    constexpr HexPairs() : pair{} {
        constexpr char kDigits[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = kDigits[b >> 4];
            pair[b][1] = kDigits[b & 0xF];
        }
    }
};
inline constexpr HexPairs kHexPairs{};

// Writes the template's line with `value` to `out`, which must have
// LineTemplate::kBytes bytes of room; returns the line's length.
inline std::size_t format_from_template(const LineTemplate& line, std::uint32_t value, char* out) {
    std::memcpy(out, line.text, LineTemplate::kBytes);
    char* at = out + line.value_at;
    if (line.digits == 4) {
        std::memcpy(at, kHexPairs.pair[(value >> 8) & 0xFF], 2);
        at += 2;
    }
    std::memcpy(at, kHexPairs.pair[value & 0xFF], 2);
    return line.length;
}

// "in8", "out8", "in16", "out16", "kbhit", "time".
std::string_view kind_name(Kind kind);
// The register a port access reaches, or "-" for a port of neither channel.
std::string_view register_name(Kind kind, std::uint16_t port);

// The event's line without its line break.
std::string event_text(const Event& event);

// Any console text fits on one comment line (driver/quoted_text.h).
using romburn::append_quoted;
using romburn::quoted_length;

}  // namespace romburn::trace
