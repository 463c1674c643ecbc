// Reads a trace back: every event line and "repeat" line in order, with its
// line number, and a cursor that walks the events as they happened, each
// repeat expanded in place without copying it out.
//
// Comment lines ("#" first, of any length) and empty lines are skipped, and
// a carriage return at the end of any line is dropped (a trace with CRLF
// line breaks reads as with LF ones). An event line is KIND PORT VALUE
// followed by anything (the register name and the decoded bits are for
// people), "kbhit 0|1" or "time N", at most LineReader::kMaxLine bytes.
// "repeat COUNT LINES" needs COUNT >= 1 and 1 <= LINES <= kMaxRepeatLines
// event lines since the last repeat line, and the events, repeats unfolded,
// number at most kMaxTraceEvents. Anything else is an error that
// names the line and shows it quoted (control bytes escaped).
//
// Nothing of the trace is kept in memory but a read buffer and the last
// kMaxRepeatLines events: reading checks the whole trace once, and the
// cursor reads it again as it walks, so a trace of any size costs the same
// memory. A regular file is read in place; anything else (a pipe) is read
// into memory first, up to kMaxUnseekableTrace bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "trace/line_reader.h"
#include "trace/trace_event.h"

namespace romburn::trace {

// The most event lines one repeat line may count (the writer folds passes
// of at most eight).
inline constexpr std::uint32_t kMaxRepeatLines = 64;
// The most events a trace may replay, repeats unfolded. Each wait of the
// updater that a drive can hold gives up after 10 seconds, and a whole
// update stays far below ten minutes of the drive's time: at one port
// access a microsecond, 600,000,000 events. A longer trace records no
// update, and refusing it at the check keeps a replay from spinning for
// years on a huge repeat count.
inline constexpr std::uint64_t kMaxTraceEvents = 600'000'000;
// The most bytes of a trace that is no regular file (it is read into memory).
inline constexpr std::size_t kMaxUnseekableTrace = std::size_t{64} * 1024 * 1024;

struct TraceEntry {
    Event event{};
    std::uint64_t line = 0;    // line number in the file, from 1
    std::uint64_t repeat = 0;  // for a repeat line: COUNT (and `lines` its LINES); 0 for an event
    std::uint32_t lines = 0;
};

// The bytes of a trace: a text in memory or an open regular file. The
// descriptor is closed with the source, so a source is never copied.
struct TraceSource {
    TraceSource() = default;
    ~TraceSource();
    TraceSource(const TraceSource&) = delete;
    TraceSource& operator=(const TraceSource&) = delete;

    std::string text;
    int fd = -1;
};

// A trace that has been read through once and parses: where its bytes are
// and how many lines it has. Copies share the source.
struct Trace {
    std::shared_ptr<const TraceSource> source = std::make_shared<const TraceSource>();  // empty by default
    std::uint64_t line_count = 0;                                                       // lines in the file
    std::uint64_t digest = 0;  // of the bytes the check read (LineReader::digest)
};

// Whether the trace's bytes now differ from the ones its check read: a
// replay that went wrong blames a file changed during the run, not the
// program. A trace in memory never changes.
bool changed_since_check(const Trace& trace);

std::variant<Trace, std::string> parse_trace(std::string_view text);
// Opens, reads and parses the file; the message names the file.
std::variant<Trace, std::string> read_trace_file(const std::string& path);

// Reads the entries of a trace one at a time, checking each line.
class EntryReader {
public:
    explicit EntryReader(const TraceSource& source, std::size_t block = LineReader::kDefaultBlock);

    enum class Result { Entry, End, Failed };
    Result next(TraceEntry& entry);
    // After Failed: the reason, naming the line ("trace line 7: ...").
    const std::string& error() const { return error_; }
    // Lines read so far; at the end, the lines of the file.
    std::uint64_t line_count() const { return line_number_; }
    // The digest of the bytes read so far (LineReader::digest).
    std::uint64_t digest() const { return lines_.digest(); }

private:
    Result fail(const std::string& what);

    LineReader lines_;
    std::uint64_t line_number_ = 0;
    std::uint64_t events_since_repeat_ = 0;
    std::uint64_t events_ = 0;  // events so far, repeats unfolded
    std::string error_;
};

// Where an event of the trace stands.
struct TracePlace {
    std::uint64_t line = 0;         // the event's own line
    std::uint64_t repeat_line = 0;  // the repeat line that replays it, 0 when it is its own line's first time
    std::uint64_t pass = 0;         // which pass of that repeat, from 1
    std::uint64_t passes = 0;       // the repeat's COUNT

    bool operator==(const TracePlace&) const = default;
};

// "line 12", or "line 40 (pass 3 of 1200 of the repeat on line 43)".
std::string describe_place(const TracePlace& place);

class TraceCursor {
public:
    explicit TraceCursor(const Trace& trace, std::size_t block = LineReader::kDefaultBlock);

    bool at_end() const { return at_end_; }
    // The next event and its place; at the end, nothing.
    std::optional<Event> peek(TracePlace* place = nullptr) const;
    void advance();
    // Set when the trace no longer reads as it did when it was checked (it
    // changed, or a read failed); the cursor is then at its end.
    const std::optional<std::string>& error() const { return error_; }
    // Lines read so far; at the end, the lines of the file.
    std::uint64_t line_count() const { return entries_.line_count(); }

private:
    struct Recent {
        Event event;
        std::uint64_t line;
    };
    // Reads the next entry: an event to give, or a repeat to walk.
    void fetch();
    const Recent& recent(std::uint64_t back) const { return recent_[(head_ - back) % kMaxRepeatLines]; }

    std::shared_ptr<const TraceSource> source_;
    EntryReader entries_;
    Recent recent_[kMaxRepeatLines] = {};  // the last event lines, by head_
    std::uint64_t head_ = 0;               // event lines pushed so far
    TraceEntry next_{};                    // the event or repeat line being given
    bool at_end_ = false;
    std::uint64_t pass_ = 0;    // passes of the repeat done
    std::uint32_t offset_ = 0;  // events of the current pass done
    std::optional<std::string> error_;
};

}  // namespace romburn::trace
