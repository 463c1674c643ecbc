// A trace file, read back and replayed: the input is the trace's text.
//
// Whatever the bytes, reading either parses or names the first bad line in
// one line of printable ASCII; a trace read from a file reads exactly as the
// same text in memory; the events a cursor walks (repeats expanded) do not
// depend on how the reader's buffer cuts the text, and every place names a
// line of the trace and a pass of its repeat. A trace that parses is then
// the simulated PC of a whole run of the updater (64 KB sample image, no
// option): the run ends with a status of the table or with one printable
// line saying where the program left the trace, and never goes outside the
// selected channel.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "driver/romburn.h"
#include "fuzz_support.h"
#include "image/layout.h"
#include "image_builder.h"
#include "replay/replay_platform.h"
#include "sim/sim_platform.h"
#include "trace/trace_reader.h"

namespace romburn::fuzz {
namespace {

// Events walked and accesses replayed at most: a repeat may hold more
// passes than any run takes, and a trace whose clock never moves keeps the
// program polling for as long as the trace lasts.
constexpr std::size_t kMaxWalk = 1 << 16;
constexpr std::size_t kMaxSteps = 1 << 18;

bool printable_line(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::size_t lines_in(std::span<const std::uint8_t> data) {
    const auto breaks = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n'));
    return breaks + (data.empty() || data.back() == '\n' ? 0 : 1);
}

struct Walked {
    std::vector<trace::Event> events;
    std::vector<trace::TracePlace> places;
    bool ended = false;
};

Walked walk(const trace::Trace& recorded, std::size_t block) {
    Walked walked;
    trace::TraceCursor cursor(recorded, block);
    trace::TracePlace place;
    while (walked.events.size() < kMaxWalk) {
        const auto event = cursor.peek(&place);
        if (!event) {
            walked.ended = true;
            break;
        }
        require(place.line >= 1 && place.line <= recorded.line_count, "an event names a line of the trace");
        if (place.repeat_line != 0) {
            require(place.repeat_line > place.line && place.repeat_line <= recorded.line_count,
                    "a repeat line follows the lines it repeats");
            require(place.pass >= 1 && place.pass <= place.passes, "the pass lies within the repeat's count");
        }
        walked.events.push_back(*event);
        walked.places.push_back(place);
        cursor.advance();
    }
    require(!cursor.error().has_value(), "a checked trace reads the same the second time");
    if (walked.ended) require(cursor.line_count() == recorded.line_count, "the walk reads every line");
    return walked;
}

// The trace's text as a file, read back as romburn-sim reads it.
std::variant<trace::Trace, std::string> read_as_file(std::span<const std::uint8_t> data) {
    const TempImage file(data);
    auto read = trace::read_trace_file(file.name());
    if (auto* message = std::get_if<std::string>(&read)) {
        const std::string prefix = std::string(file.name()) + ": ";
        require(message->rfind(prefix, 0) == 0, "a file's message names the file");
        return message->substr(prefix.size());
    }
    return read;
}

// The image QX200.BIN of the recorded traces, as the suite's unmarked-image
// makes it with its defaults (no sample mark): one file for every run of the process,
// removed when it ends.
const char* sample_image() {
    static const TempImage image([] {
        image::ImageFields fields;
        fields.rom_size = {0x00, 0x40};
        return tools::build_image(image::kImage64K, image::Layout::Standard, fields, 1);
    }());
    return image.name();
}

void replay(const trace::Trace& recorded) {
    sim::SimPlatform console;
    console.set_trace_limit(0);
    console.set_echo_console(false);
    console.set_echo_diagnostics(false);
    sim::ReplayPlatform machine(recorded, console);
    // A trace whose clock never moves keeps the program polling: such a
    // replay is stopped at the bound.
    ChannelGuard guard(machine, ata::kSecondary, kMaxSteps, AtBound::Throw);
    Romburn program(guard, console);
    const char* argv[] = {"romburn", sample_image()};
    try {
        const int status = program.run(2, argv);
        require(is_exit_status(status), "the exit status is one of the table");
        if (const auto left = machine.unused())
            require(printable_line(*left), "a left-over event is one printable line");
    } catch (const sim::ReplayMismatch& mismatch) {
        require(printable_line(mismatch.what()), "a replay difference is one printable line");
    } catch (const StepBound&) {
    }
}

void run_one(std::span<const std::uint8_t> data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    auto parsed = trace::parse_trace(text);
    const auto from_file = read_as_file(data);
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        require(printable_line(*message), "a refusal is one printable line");
        require(message->rfind("trace line ", 0) == 0, "a refusal names its line");
        const std::uint64_t line = std::stoull(message->substr(11));
        require(line >= 1 && line <= lines_in(data), "the refused line is a line of the trace");
        const auto* file_message = std::get_if<std::string>(&from_file);
        require(file_message != nullptr && *file_message == *message, "a file is refused as its text is");
        return;
    }
    const auto& recorded = std::get<trace::Trace>(parsed);
    require(recorded.line_count == lines_in(data), "the trace counts every line");
    const auto* file_trace = std::get_if<trace::Trace>(&from_file);
    require(file_trace != nullptr && file_trace->line_count == recorded.line_count, "a file reads as its text does");

    const Walked whole = walk(recorded, trace::LineReader::kDefaultBlock);
    const std::size_t small_block = 1 + data.size() % 13;
    const Walked cut = walk(recorded, small_block);
    const Walked file = walk(*file_trace, small_block);
    require(cut.events == whole.events && cut.ended == whole.ended, "the buffer's size changes nothing that is read");
    require(file.events == whole.events && file.ended == whole.ended, "a file walks as its text does");
    require(cut.places == whole.places, "the buffer's size changes no place");
    require(file.places == whole.places, "a file's places are its text's");
    replay(recorded);
}

}  // namespace
}  // namespace romburn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    romburn::fuzz::run_one(std::span<const std::uint8_t>(data, size));
    return 0;
}
