/*
 * Opens the requested trace, writes its header and ties the writer and the tracing platform to one
 * session. The header goes out before the caller gets the session, so it stands above the traffic.
 * Ending the session finishes the trace and reports a failed write.
 */
#include "trace/trace_session.h"

#include <utility>
#include <variant>

#include "trace/trace_format.h"

namespace romburn::trace {

void write_header(TraceWriter& writer, std::string_view program, int argc, const char* const* argv, std::time_t now) {
    writer.comment("ROMBURN port trace");
    writer.comment("program: " + std::string(program));
#ifdef ROMBURN_VERSION
    writer.comment(std::string("version: ") + ROMBURN_VERSION);
#endif
    std::string arguments = "arguments:";
    // Starts at 1, as argv[0] is not an argument; the writer cuts the line if it grows too long.
    for (int k = 1; k < argc; ++k) {
        arguments += ' ';
        append_quoted(arguments, argv[k]);
    }
    writer.comment(arguments);
    std::tm utc{};
    // Stays "unknown" when the time cannot be converted.
    char date[32] = "unknown";
    if (::gmtime_r(&now, &utc) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
    writer.comment(std::string("date: ") + date);
}

// Members are built in declaration order: the writer's note needs both strings, and the platform
// needs the writer.
TraceSession::TraceSession(int fd, const std::string& path, std::string_view program, Platform& inner)
    : incomplete_("the trace " + path + " is incomplete: "),
      program_(program),
      inner_(inner),
      writer_(fd, program_ + ": " + incomplete_),
      platform_(inner, writer_) {}

TraceSession::~TraceSession() {
    // After an explicit finish() this one returns nothing, so a failure is not reported twice.
    if (const auto failure = finish()) inner_.diagnostic(program_ + ": " + *failure + "\n");
}

std::optional<std::string> TraceSession::finish() {
    if (const auto failure = writer_.finish()) return incomplete_ + *failure;
    return std::nullopt;
}

RequestedTrace open_requested_trace(const char* path, std::string_view program, int argc, const char* const* argv,
                                    Platform& inner, std::span<const KeptFile> kept) {
    RequestedTrace requested;
    // No session and no error: tracing was not asked for. A refused path also leaves the session
    // null, so callers must check error before they use platform_or.
    if (path == nullptr || *path == '\0') return requested;
    auto opened = open_trace_file(path, kept);
    if (auto* message = std::get_if<std::string>(&opened)) {
        requested.error = std::move(*message);
        return requested;
    }
    requested.session = std::make_unique<TraceSession>(std::get<int>(opened), path, program, inner);
    write_header(requested.session->writer(), program, argc, argv, std::time(nullptr));
    return requested;
}

std::vector<KeptFile> image_argument(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr || *argv[1] == '\0') return {};
    return {KeptFile{"the image", argv[1]}};
}

}  // namespace romburn::trace
