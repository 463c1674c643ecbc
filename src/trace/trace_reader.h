// Reads a trace back: every event line and "repeat" line in order, with its
// line number, and a cursor that walks the events as they happened, each
// repeat expanded in place without copying it out.
//
// Comment lines ("#" first) and empty lines are skipped. An event line is
// KIND PORT VALUE followed by anything (the register name and the decoded
// bits are for people), "kbhit 0|1" or "time N". "repeat COUNT LINES" needs
// COUNT >= 1 and LINES >= 1 event lines since the last repeat line. Anything
// else is an error that names the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "trace/trace_event.h"

namespace romburn::trace {

struct TraceEntry {
    Event event{};
    std::uint32_t line = 0;    // line number in the file, from 1
    std::uint64_t repeat = 0;  // for a repeat line: COUNT (and `lines` its LINES); 0 for an event
    std::uint32_t lines = 0;
};

struct Trace {
    std::vector<TraceEntry> entries;
    std::uint32_t line_count = 0;  // lines in the file
};

std::variant<Trace, std::string> parse_trace(std::string_view text);
// Reads and parses the file; the message names the file.
std::variant<Trace, std::string> read_trace_file(const std::string& path);

// Where an event of the trace stands.
struct TracePlace {
    std::uint32_t line = 0;         // the event's own line
    std::uint32_t repeat_line = 0;  // the repeat line that replays it, 0 when it is its own line's first time
    std::uint64_t pass = 0;         // which pass of that repeat, from 1
    std::uint64_t passes = 0;       // the repeat's COUNT
};

// "line 12", or "line 40 (pass 3 of 1200 of the repeat on line 43)".
std::string describe_place(const TracePlace& place);

class TraceCursor {
public:
    explicit TraceCursor(const Trace& trace) : trace_(trace) {}

    bool at_end() const { return index_ == trace_.entries.size(); }
    // The next event and its place; at the end, nothing.
    std::optional<Event> peek(TracePlace* place = nullptr) const;
    void advance();

private:
    const Trace& trace_;
    std::size_t index_ = 0;     // entry of the next event, or of the repeat being walked
    std::uint64_t pass_ = 0;    // passes of that repeat done
    std::uint32_t offset_ = 0;  // events of the current pass done
};

}  // namespace romburn::trace
