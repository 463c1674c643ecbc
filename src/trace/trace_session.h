// ROMBURN_TRACE=PATH for the executables: the trace file opened before
// anything runs, its header written, and the platform the updater talks to
// wrapped in the trace. The trace is written out when the session ends
// (every return from main, a key abort and an error included) and on every
// signal that ends the process.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "trace/trace_open.h"
#include "trace/trace_platform.h"
#include "trace/trace_writer.h"

namespace romburn::trace {

inline constexpr const char* kEnvTrace = "ROMBURN_TRACE";

// The header comment lines: the program, its version when the build names
// one, the arguments (quoted) and the date (UTC).
void write_header(TraceWriter& writer, std::string_view program, int argc, const char* const* argv, std::time_t now);

class TraceSession {
public:
    // `fd` is the open trace file; `program` names the executable in notes.
    TraceSession(int fd, const std::string& path, std::string_view program, Platform& inner);
    // Finishes the trace; a trace that could not be written completely is
    // reported on the inner platform's standard error.
    ~TraceSession();
    TraceSession(const TraceSession&) = delete;
    TraceSession& operator=(const TraceSession&) = delete;

    Platform& platform() { return platform_; }
    TraceWriter& writer() { return writer_; }
    // Writes the rest of the trace and closes it. Returns a one-line message
    // (no program name, no line break) when it could not be written.
    std::optional<std::string> finish();

private:
    // "the trace PATH is incomplete: ", how a failure to write it begins.
    std::string incomplete_;
    std::string program_;
    Platform& inner_;
    TraceWriter writer_;
    TracePlatform platform_;
};

struct RequestedTrace {
    std::unique_ptr<TraceSession> session;  // null when no trace was asked for or it could not be opened
    std::string error;                      // why it could not be opened (no program name, no line break)

    Platform& platform_or(Platform& plain) { return session ? session->platform() : plain; }
};

// `path` is ROMBURN_TRACE's value (null or empty: no trace). The file is
// created or emptied, unless it is one of the `kept` files (refused, the
// file untouched) or a FIFO that no process reads (refused at once).
RequestedTrace open_requested_trace(const char* path, std::string_view program, int argc, const char* const* argv,
                                    Platform& inner, std::span<const KeptFile> kept);

// The image as the updater opens it: the first argument, when there is one.
std::vector<KeptFile> image_argument(int argc, const char* const* argv);

}  // namespace romburn::trace
