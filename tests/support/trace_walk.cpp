/*
 * Turns trace text into events a test can compare: parsing yields a trace or a test failure, and a
 * cursor then steps through the trace while its events are collected.
 */
#include "support/trace_walk.h"

#include <variant>

#include <gtest/gtest.h>

namespace romburn::test {

trace::Trace parsed(const std::string& text) {
    auto result = trace::parse_trace(text);
    if (const auto* message = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *message;
        return {};
    }
    return std::get<trace::Trace>(result);
}

std::vector<WalkedEvent> walk(const trace::Trace& recorded, std::size_t at_most) {
    std::vector<WalkedEvent> events;
    trace::TraceCursor cursor(recorded);
    trace::TracePlace place;
    // Reaching `at_most` ends the walk without the check below, so a small bound may stop in
    // mid-trace and still pass.
    while (events.size() < at_most) {
        const auto event = cursor.peek(&place);
        if (!event) {
            EXPECT_TRUE(cursor.at_end());
            break;
        }
        events.push_back({*event, place});
        cursor.advance();
    }
    return events;
}

std::vector<trace::Event> events_of(const trace::Trace& recorded, std::size_t at_most) {
    std::vector<trace::Event> events;
    for (const WalkedEvent& walked : walk(recorded, at_most)) events.push_back(walked.event);
    return events;
}

}  // namespace romburn::test
