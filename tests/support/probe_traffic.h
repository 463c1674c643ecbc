// A probe's traffic read off a trace: the accesses one channel carried, in
// order, and the one-second delays the host made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "device/ata.h"
#include "trace/trace_event.h"

namespace romburn::test {

// The port accesses to `channel`'s registers (its command block and its
// Device Control), in order; key polls and clock reads are no channel's.
inline std::vector<trace::Event> on_channel(const std::vector<trace::Event>& trace, const ata::Channel& channel) {
    std::vector<trace::Event> accesses;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(accesses), [&](const trace::Event& event) {
        return trace::is_port_access(event.kind) && channel.owns(event.port);
    });
    return accesses;
}

// Where the seconds reading changed between two clock reads with nothing
// between them: the end of a one-second delay, which reads the clock and
// nothing else until the reading changes. Two delays in a row end twice.
inline std::vector<std::size_t> delay_ends(const std::vector<trace::Event>& trace) {
    std::vector<std::size_t> ends;
    for (std::size_t k = 1; k < trace.size(); ++k) {
        if (trace[k].kind == trace::Kind::Time && trace[k - 1].kind == trace::Kind::Time &&
            trace[k].value != trace[k - 1].value) {
            ends.push_back(k);
        }
    }
    return ends;
}

// The place of the first event that `wanted` accepts; the trace's size
// when none does.
template <typename Wanted>
std::size_t first_place(const std::vector<trace::Event>& trace, Wanted wanted) {
    return static_cast<std::size_t>(std::find_if(trace.begin(), trace.end(), wanted) - trace.begin());
}

}  // namespace romburn::test
