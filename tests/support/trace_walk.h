// A trace's text parsed, and the events a cursor walks through it (repeats
// expanded), each with its place: what the trace tests compare.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trace/trace_reader.h"

namespace romburn::test {

// The trace `text` parses to; a refusal fails the test and gives an empty trace.
trace::Trace parsed(const std::string& text);

struct WalkedEvent {
    trace::Event event;
    trace::TracePlace place;
};

// Events walked at most: far more than a whole simulated update holds, a
// bound for a cursor that never ends.
inline constexpr std::size_t kMaxWalked = std::size_t{1} << 22;

// The cursor's events in order, each with its place, at most `at_most`; a
// walk that stops short of the bound must leave the cursor at its end.
std::vector<WalkedEvent> walk(const trace::Trace& recorded, std::size_t at_most = kMaxWalked);
// The same events without their places.
std::vector<trace::Event> events_of(const trace::Trace& recorded, std::size_t at_most = kMaxWalked);

}  // namespace romburn::test
