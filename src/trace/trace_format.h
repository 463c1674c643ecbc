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
#include <string>
#include <string_view>

#include "trace/trace_event.h"

namespace romburn::trace {

// Room for the longest event or repeat line, its line break included.
inline constexpr std::size_t kMaxEventLine = 96;

// Writes the event's line and its line break to `out` (kMaxEventLine bytes
// of room); returns the number of bytes written.
std::size_t format_event(const Event& event, char* out);
// Writes "repeat COUNT LINES" and its line break; returns the bytes written.
std::size_t format_repeat(std::uint64_t count, std::uint32_t lines, char* out);

// "in8", "out8", "in16", "out16", "kbhit", "time".
std::string_view kind_name(Kind kind);
// The register a port access reaches, or "-" for a port of neither channel.
std::string_view register_name(Kind kind, std::uint16_t port);

// The event's line without its line break.
std::string event_text(const Event& event);

// Appends `text` in double quotes, with backslash escapes for the quote, the
// backslash, line breaks, tabs and every other control or non-ASCII byte
// (\xHH), so any console text fits on one comment line.
void append_quoted(std::string& out, std::string_view text);

}  // namespace romburn::trace
