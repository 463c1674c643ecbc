#include "replay/replay_platform.h"

#include "trace/trace_format.h"

namespace romburn::sim {
namespace {

using trace::Event;
using trace::Kind;

// What the program did, as far as it decides it: a write with its value, a
// read with its port only.
std::string access_text(Kind kind, std::uint16_t port, std::uint32_t written) {
    if (trace::is_write(kind)) return trace::event_text(Event{kind, port, written});
    std::string text(trace::kind_name(kind));
    if (trace::is_port_access(kind)) {
        const std::string full = trace::event_text(Event{kind, port, 0});
        // "in8 0x177 0x00 Status": keep the kind and the port, drop the value.
        const std::size_t port_end = full.find(' ', full.find(' ') + 1);
        text = full.substr(0, port_end) + " " + std::string(trace::register_name(kind, port));
    }
    return text;
}

// The trace was checked whole before the run; reading it again gave
// something else (the file was changed meanwhile, or a read failed).
std::string changed(const std::string& error) { return "the trace no longer reads as it did before the run: " + error; }

// What a trace that differs from the run says, unless the file's bytes are
// no longer the ones checked: then the file, not the program, is to blame.
std::string differs(const trace::Trace& trace, const std::string& what, std::uint64_t line) {
    if (trace::changed_since_check(trace)) {
        return changed("the file changed during the run (found at trace line " + std::to_string(line) + ")");
    }
    return what;
}

}  // namespace

std::uint32_t ReplayPlatform::take(Kind kind, std::uint16_t port, std::uint32_t written) {
    trace::TracePlace place;
    const auto expected = cursor_.peek(&place);
    if (!expected) {
        if (const auto& error = cursor_.error()) throw ReplayMismatch(changed(*error));
        throw ReplayMismatch(differs(trace_,
                                     "the trace ends at line " + std::to_string(cursor_.line_count()) + ", but came " +
                                         access_text(kind, port, written),
                                     cursor_.line_count()));
    }
    const bool same =
        expected->kind == kind && expected->port == port && (!trace::is_write(kind) || expected->value == written);
    if (!same) {
        throw ReplayMismatch(differs(trace_,
                                     "trace " + trace::describe_place(place) + ": expected " +
                                         trace::event_text(*expected) + ", came " + access_text(kind, port, written),
                                     place.line));
    }
    cursor_.advance();
    return expected->value;
}

std::uint8_t ReplayPlatform::_inp(std::uint16_t port) { return static_cast<std::uint8_t>(take(Kind::In8, port, 0)); }

void ReplayPlatform::_outp(std::uint16_t port, std::uint8_t value) { take(Kind::Out8, port, value); }

std::uint16_t ReplayPlatform::_inpw(std::uint16_t port) {
    return static_cast<std::uint16_t>(take(Kind::In16, port, 0));
}

void ReplayPlatform::_outpw(std::uint16_t port, std::uint16_t value) { take(Kind::Out16, port, value); }

bool ReplayPlatform::_kbhit() { return take(Kind::KbHit, 0, 0) != 0; }

std::uint32_t ReplayPlatform::time() { return take(Kind::Time, 0, 0); }

std::optional<std::string> ReplayPlatform::unused() const {
    trace::TracePlace place;
    const auto left = cursor_.peek(&place);
    if (!left) {
        if (const auto& error = cursor_.error()) return changed(*error);
        return std::nullopt;
    }
    return differs(trace_, "trace " + trace::describe_place(place) + " was not used: " + trace::event_text(*left),
                   place.line);
}

}  // namespace romburn::sim
