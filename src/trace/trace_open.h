// Opening ROMBURN_TRACE's file without harm to the files the run uses.
//
// A trace path that is the same file (same device and inode, through any
// link) as the image, the flash ROM file or the replayed trace is refused
// before anything is opened for writing, and checked again on the opened
// descriptor before the file is emptied, so that no such file is ever
// truncated. The open does not block: a FIFO that no process reads is
// refused at once instead of holding the program.
#pragma once

#include <span>
#include <string>
#include <variant>

namespace romburn::trace {

// A file the trace must never replace: what it is ("the image") and its path.
struct KeptFile {
    std::string what;
    std::string path;
};

// The trace file open for writing, blocking writes, emptied when it is a
// regular file; or a one-line message (no program name, no line break).
std::variant<int, std::string> open_trace_file(const std::string& path, std::span<const KeptFile> kept);

}  // namespace romburn::trace
