#include "trace/trace_reader.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace romburn::trace {
namespace {

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

template <typename Number>
std::optional<Number> number(std::string_view text, int base) {
    if (text.empty()) return std::nullopt;
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> hex(std::string_view text, std::uint32_t max) {
    if (text.size() < 3 || text.substr(0, 2) != "0x") return std::nullopt;
    for (const char c : text.substr(2)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    }
    const auto value = number<std::uint32_t>(text.substr(2), 16);
    if (!value || *value > max) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return number<std::uint64_t>(text, 10);
}

struct PortKind {
    std::string_view name;
    Kind kind;
    std::uint32_t max_value;
};
constexpr PortKind kPortKinds[] = {
    {"in8", Kind::In8, 0xFF},
    {"out8", Kind::Out8, 0xFF},
    {"in16", Kind::In16, 0xFFFF},
    {"out16", Kind::Out16, 0xFFFF},
};

std::string at_line(std::uint32_t line, const std::string& what) { return "trace line " + std::to_string(line) + ": " + what; }

}  // namespace

std::variant<Trace, std::string> parse_trace(std::string_view text) {
    Trace trace;
    std::uint32_t line_number = 0;
    std::uint32_t events_since_repeat = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        const auto words = words_of(line);
        const std::string quoted = "'" + std::string(line) + "'";
        if (words.empty()) return at_line(line_number, quoted + " is not a trace line");
        TraceEntry entry;
        entry.line = line_number;
        const std::string_view kind = words[0];
        bool known = false;
        for (const PortKind& port_kind : kPortKinds) {
            if (kind != port_kind.name) continue;
            known = true;
            if (words.size() < 3) return at_line(line_number, quoted + ": expected " + std::string(kind) + " PORT VALUE");
            const auto port = hex(words[1], 0xFFFF);
            if (!port) return at_line(line_number, quoted + ": the port is not 0x and at most four hex digits");
            const auto value = hex(words[2], port_kind.max_value);
            if (!value) return at_line(line_number, quoted + ": the value is not 0x and hex digits that fit " + std::string(kind));
            entry.event = Event{port_kind.kind, static_cast<std::uint16_t>(*port), *value};
        }
        if (kind == "kbhit") {
            known = true;
            if (words.size() != 2 || (words[1] != "0" && words[1] != "1")) return at_line(line_number, quoted + ": expected kbhit 0 or kbhit 1");
            entry.event = Event{Kind::KbHit, 0, words[1] == "1" ? 1u : 0u};
        } else if (kind == "time") {
            known = true;
            const auto seconds = words.size() == 2 ? decimal(words[1]) : std::nullopt;
            if (!seconds || *seconds > 0xFFFF'FFFFu) return at_line(line_number, quoted + ": expected time and a 32-bit decimal count of seconds");
            entry.event = Event{Kind::Time, 0, static_cast<std::uint32_t>(*seconds)};
        } else if (kind == "repeat") {
            const auto count = words.size() == 3 ? decimal(words[1]) : std::nullopt;
            const auto lines = words.size() == 3 ? decimal(words[2]) : std::nullopt;
            if (!count || !lines || *count == 0 || *lines == 0) return at_line(line_number, quoted + ": expected repeat COUNT LINES, both at least 1");
            if (*lines > events_since_repeat) {
                return at_line(line_number, quoted + ": only " + std::to_string(events_since_repeat) + " event lines since the start or the last repeat");
            }
            entry.repeat = *count;
            entry.lines = static_cast<std::uint32_t>(*lines);
            trace.entries.push_back(entry);
            events_since_repeat = 0;
            continue;
        }
        if (!known) return at_line(line_number, quoted + " is not a trace line");
        trace.entries.push_back(entry);
        ++events_since_repeat;
    }
    trace.line_count = line_number;
    return trace;
}

std::variant<Trace, std::string> read_trace_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot read the trace " + path + ": " + std::strerror(errno);
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            std::string message = "cannot read the trace ";
            message.append(path).append(": ").append(reason);
            return message;
        }
        if (got == 0) break;
        text.append(block, static_cast<std::size_t>(got));
    }
    ::close(fd);
    auto parsed = parse_trace(text);
    if (auto* message = std::get_if<std::string>(&parsed)) return path + ": " + *message;
    return parsed;
}

std::string describe_place(const TracePlace& place) {
    std::string text = "line " + std::to_string(place.line);
    if (place.repeat_line != 0) {
        text += " (pass " + std::to_string(place.pass) + " of " + std::to_string(place.passes) + " of the repeat on line " +
                std::to_string(place.repeat_line) + ")";
    }
    return text;
}

std::optional<Event> TraceCursor::peek(TracePlace* place) const {
    if (at_end()) return std::nullopt;
    const TraceEntry& entry = trace_.entries[index_];
    if (entry.repeat == 0) {
        if (place != nullptr) *place = TracePlace{entry.line, 0, 0, 0};
        return entry.event;
    }
    const TraceEntry& replayed = trace_.entries[index_ - entry.lines + offset_];
    if (place != nullptr) *place = TracePlace{replayed.line, entry.line, pass_ + 1, entry.repeat};
    return replayed.event;
}

void TraceCursor::advance() {
    if (at_end()) return;
    const TraceEntry& entry = trace_.entries[index_];
    if (entry.repeat == 0) {
        ++index_;
        return;
    }
    if (++offset_ < entry.lines) return;
    offset_ = 0;
    if (++pass_ < entry.repeat) return;
    pass_ = 0;
    ++index_;
}

}  // namespace romburn::trace
