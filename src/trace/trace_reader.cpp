/*
 * Checks a trace in full and then replays its events one by one, unfolding repeats as it goes
 * instead of storing them. parse_trace and read_trace_file both end in checked(), which runs an
 * EntryReader over the whole input and gives a Trace or the first error. A TraceCursor later runs
 * its own EntryReader over the same shared TraceSource, which is either text in memory or an open
 * descriptor. As a file could change between the two passes, changed_since_check reads it again
 * and compares digests.
 */
#include "trace/trace_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "trace/trace_format.h"

namespace romburn::trace {
namespace {

// How much of an offending line a message shows, before "...".
constexpr std::size_t kShownBytes = 80;

// The first words of a line, split at spaces and tabs: no line form has
// more than three, so a fourth only says that there are more.
struct Words {
    static constexpr std::size_t kKept = 4;
    std::string_view word[kKept];
    std::size_t count = 0;  // at most kKept
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::string_view operator[](std::size_t k) const { return word[k]; }
};

// The words are views into `line` and live no longer than it does. "repeat 5 2 x" gives four words
// and so fails a test for exactly three, while "in8 0x177 0x50 Status DRDY DSC" stops after
// Status. Spaces at the end of a line add no empty word.
Words words_of(std::string_view line) {
    Words words;
    std::size_t at = 0;
    while (at < line.size() && words.count < Words::kKept) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) words.word[words.count++] = line.substr(start, at - start);
    }
    return words;
}

// The whole text must be the number: from_chars stops at the x of "12x", which the end test
// refuses, and it reports a value too large for Number as an error.
template <typename Number>
std::optional<Number> number(std::string_view text, int base) {
    if (text.empty()) return std::nullopt;
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Takes upper-case digits too, though the writer uses lower case. A bare "0x" is refused by the
// length test, and "0x1ff" by a max of 0xFF.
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

// The line as a message shows it: quoted as a console comment is, so no
// control byte of the file reaches the terminal, and cut after its first
// kShownBytes bytes.
std::string shown(std::string_view line, bool cut) {
    std::string text;
    append_quoted(text, line.substr(0, kShownBytes));
    if (cut || line.size() > kShownBytes) text += "...";
    return text;
}

std::string too_many_events() {
    return ": the trace would replay more than " + std::to_string(kMaxTraceEvents) +
           " events (repeats unfolded), more than an update takes";
}

std::string cannot_read(const std::string& path, int error) {
    return "cannot read the trace " + path + ": " + std::strerror(error);
}

// Checks the whole trace once: its line count, or the first error.
std::variant<Trace, std::string> checked(std::shared_ptr<const TraceSource> source) {
    EntryReader entries(*source);
    TraceEntry entry;
    for (;;) {
        switch (entries.next(entry)) {
        case EntryReader::Result::Entry:
            continue;
        case EntryReader::Result::Failed:
            return entries.error();
        case EntryReader::Result::End:
            // Moving the pointer leaves the source where it is, so `entries` can still be asked.
            // End comes after the last byte was read, so the digest covers the whole input.
            return Trace{std::move(source), entries.line_count(), entries.digest()};
        }
    }
}

}  // namespace

// The source owns the descriptor. The early returns of read_trace_file rely on this to close it,
// and a cursor that shares the source keeps the file open.
TraceSource::~TraceSource() {
    if (fd >= 0) ::close(fd);
}

EntryReader::EntryReader(const TraceSource& source, std::size_t block)
    : lines_(source.fd >= 0 ? LineReader(source.fd, block) : LineReader(source.text, block)) {}

EntryReader::Result EntryReader::fail(const std::string& what) {
    error_ = "trace line " + std::to_string(line_number_) + ": " + what;
    return Result::Failed;
}

// Gives the next event or repeat line. Blank and comment lines are passed over but still counted,
// so the numbers in messages match the file.
EntryReader::Result EntryReader::next(TraceEntry& entry) {
    LineReader::Line read;
    for (;;) {
        switch (lines_.next(read)) {
        case LineReader::Result::End:
            return Result::End;
        case LineReader::Result::Failed:
            error_ = std::string("the trace could not be read after line ") + std::to_string(line_number_) + ": " +
                     std::strerror(lines_.error());
            return Result::Failed;
        case LineReader::Result::Line:
            break;
        }
        ++line_number_;
        std::string_view line = read.text;
        // The last byte of a cut line is from its middle, so a CR there is not part of a line
        // break.
        if (!read.cut && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        // This comes before the test for a cut line, so a comment may be longer than kMaxLine.
        if (line.empty() || line[0] == '#') continue;
        // The line as the messages show it, made only for a message.
        const auto quoted = [&] { return shown(line, read.cut); };
        if (read.cut) return fail(quoted() + " is longer than " + std::to_string(LineReader::kMaxLine) + " bytes");
        const auto words = words_of(line);
        if (words.empty()) return fail(quoted() + " is not a trace line");
        entry = TraceEntry{};
        entry.line = line_number_;
        const std::string_view kind = words[0];
        bool known = false;
        for (const PortKind& port_kind : kPortKinds) {
            if (kind != port_kind.name) continue;
            known = true;
            // Words after the value are not looked at: the register name and its decoded bits are
            // for people, and the port alone decides.
            if (words.size() < 3) return fail(quoted() + ": expected " + std::string(kind) + " PORT VALUE");
            const auto port = hex(words[1], 0xFFFF);
            if (!port) return fail(quoted() + ": the port is not 0x and at most four hex digits");
            const auto value = hex(words[2], port_kind.max_value);
            if (!value) return fail(quoted() + ": the value is not 0x and hex digits that fit " + std::string(kind));
            entry.event = Event{port_kind.kind, static_cast<std::uint16_t>(*port), *value};
        }
        if (kind == "kbhit") {
            known = true;
            if (words.size() != 2 || (words[1] != "0" && words[1] != "1"))
                return fail(quoted() + ": expected kbhit 0 or kbhit 1");
            entry.event = Event{Kind::KbHit, 0, words[1] == "1" ? 1u : 0u};
        } else if (kind == "time") {
            known = true;
            const auto seconds = words.size() == 2 ? decimal(words[1]) : std::nullopt;
            if (!seconds || *seconds > 0xFFFF'FFFFu)
                return fail(quoted() + ": expected time and a 32-bit decimal count of seconds");
            entry.event = Event{Kind::Time, 0, static_cast<std::uint32_t>(*seconds)};
        } else if (kind == "repeat") {
            const auto count = words.size() == 3 ? decimal(words[1]) : std::nullopt;
            const auto lines = words.size() == 3 ? decimal(words[2]) : std::nullopt;
            if (!count || !lines || *count == 0 || *lines == 0)
                return fail(quoted() + ": expected repeat COUNT LINES, both at least 1");
            if (*lines > kMaxRepeatLines) {
                return fail(quoted() + ": a repeat counts at most " + std::to_string(kMaxRepeatLines) + " event lines");
            }
            if (*lines > events_since_repeat_) {
                return fail(quoted() + ": only " + std::to_string(events_since_repeat_) +
                            " event lines since the start or the last repeat");
            }
            // Dividing avoids the overflow that *count * *lines could have. With room for 10 more
            // events, "repeat 4 3" is refused because 4 > 10 / 3 = 3, and "repeat 3 3" passes.
            // events_ never exceeds kMaxTraceEvents, so the subtraction cannot wrap, and *lines is
            // known not to be 0.
            if (*count > (kMaxTraceEvents - events_) / *lines) return fail(quoted() + too_many_events());
            events_ += *count * *lines;
            entry.repeat = *count;
            entry.lines = static_cast<std::uint32_t>(*lines);
            // Starting again from 0 keeps a later repeat from reaching back over this one, which
            // TraceCursor relies on.
            events_since_repeat_ = 0;
            return Result::Entry;
        }
        if (!known) return fail(quoted() + " is not a trace line");
        if (events_ == kMaxTraceEvents) return fail(quoted() + too_many_events());
        ++events_;
        ++events_since_repeat_;
        return Result::Entry;
    }
}

std::variant<Trace, std::string> parse_trace(std::string_view text) {
    auto source = std::make_shared<TraceSource>();
    source->text.assign(text);
    return checked(std::move(source));
}

// A regular file stays open and is read by position for the check and for the replay. Anything
// else is drained into source->text and its descriptor closed, so that it too can be gone through
// more than once.
std::variant<Trace, std::string> read_trace_file(const std::string& path) {
    auto source = std::make_shared<TraceSource>();
    // Without blocking: a FIFO that no process writes would hold the open
    // for ever.
    source->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source->fd < 0) {
        const int error = errno;
        struct stat named {};
        // Opening a socket by its path fails with ENXIO, whose own text would not tell the user
        // what is wrong.
        if (error == ENXIO && ::stat(path.c_str(), &named) == 0 && S_ISSOCK(named.st_mode)) {
            return "cannot read the trace " + path + ": it is a socket";
        }
        return cannot_read(path, error);
    }
    struct stat file {};
    if (::fstat(source->fd, &file) != 0) return cannot_read(path, errno);
    if (!S_ISREG(file.st_mode)) {
        // A pipe cannot be read twice: its bytes are kept, up to a bound.
        char block[65536];
        if (S_ISFIFO(file.st_mode)) {
            // No writer: the end at once. A writer: its bytes, waited for.
            const ssize_t first = ::read(source->fd, block, sizeof block);
            if (first == 0) return "cannot read the trace " + path + ": it is a FIFO that no process writes";
            if (first > 0) source->text.append(block, static_cast<std::size_t>(first));
            // EAGAIN means that a writer has the FIFO open but has sent nothing yet; the loop
            // below waits for it.
            if (first < 0 && errno != EAGAIN && errno != EINTR) return cannot_read(path, errno);
        }
        const int flags = ::fcntl(source->fd, F_GETFL);
        if (flags < 0 || ::fcntl(source->fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return cannot_read(path, errno);
        for (;;) {
            const ssize_t got = ::read(source->fd, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return cannot_read(path, errno);
            if (got == 0) break;
            // Without this bound an endless device such as /dev/zero would fill the memory.
            if (source->text.size() + static_cast<std::size_t>(got) > kMaxUnseekableTrace) {
                return path + ": a trace that is not a regular file is read into memory, and this one is longer than " +
                       std::to_string(kMaxUnseekableTrace) + " bytes";
            }
            source->text.append(block, static_cast<std::size_t>(got));
        }
        ::close(source->fd);
        // A negative fd makes EntryReader take the text, and keeps the destructor from closing the
        // number a second time.
        source->fd = -1;
    }
    auto parsed = checked(std::move(source));
    if (auto* message = std::get_if<std::string>(&parsed)) return path + ": " + *message;
    return parsed;
}

// Text in memory was copied and cannot have changed. A file that can no longer be read to its end
// counts as changed.
bool changed_since_check(const Trace& trace) {
    if (trace.source->fd < 0) return false;
    // The digest depends on how the input is split into blocks, so this block size must be the one
    // the check used; another would report a change in an unchanged file.
    LineReader lines(trace.source->fd);
    LineReader::Line line;
    LineReader::Result result = LineReader::Result::Line;
    while ((result = lines.next(line)) == LineReader::Result::Line) {
    }
    return result == LineReader::Result::Failed || lines.digest() != trace.digest;
}

std::string describe_place(const TracePlace& place) {
    std::string text = "line " + std::to_string(place.line);
    if (place.repeat_line != 0) {
        text += " (pass " + std::to_string(place.pass) + " of " + std::to_string(place.passes) +
                " of the repeat on line " + std::to_string(place.repeat_line) + ")";
    }
    return text;
}

// Fetches at once so that peek(), which is const, has an entry to show. source_ must be declared
// before entries_, whose initializer uses it.
TraceCursor::TraceCursor(const Trace& trace, std::size_t block) : source_(trace.source), entries_(*source_, block) {
    fetch();
}

void TraceCursor::fetch() {
    switch (entries_.next(next_)) {
    case EntryReader::Result::Entry:
        // The reader has made sure a repeat counts only event lines since
        // the last repeat, at most kMaxRepeatLines: all of them in recent_.
        pass_ = 0;
        offset_ = 0;
        return;
    case EntryReader::Result::End:
        at_end_ = true;
        return;
    case EntryReader::Result::Failed:
        error_ = entries_.error();
        // A failure also ends the replay, so peek() returns nothing in both cases and error_ tells
        // them apart.
        at_end_ = true;
        return;
    }
}

std::optional<Event> TraceCursor::peek(TracePlace* place) const {
    if (at_end_) return std::nullopt;
    if (next_.repeat == 0) {
        if (place != nullptr) *place = TracePlace{next_.line, 0, 0, 0};
        return next_.event;
    }
    // Counts back from the latest event line: for a repeat of 3 lines, offsets 0, 1 and 2 ask for
    // 3, 2 and 1, which replays them in file order.
    const Recent& replayed = recent(next_.lines - offset_);
    if (place != nullptr) *place = TracePlace{replayed.line, next_.line, pass_ + 1, next_.repeat};
    return replayed.event;
}

void TraceCursor::advance() {
    if (at_end_) return;
    if (next_.repeat == 0) {
        // Events replayed by a repeat are not stored again, so head_ stands still during a repeat
        // and the distances peek() uses stay right.
        recent_[head_ % kMaxRepeatLines] = Recent{next_.event, next_.line};
        ++head_;
        fetch();
        return;
    }
    // For "repeat 2 3" the third call ends the first pass and sets offset_ back to 0; the sixth
    // ends the second pass and fetches the next entry.
    if (++offset_ < next_.lines) return;
    offset_ = 0;
    if (++pass_ < next_.repeat) return;
    fetch();
}

}  // namespace romburn::trace
