#include "trace/trace_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace romburn::trace {
namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The message for a trace that is one of the kept files, or an empty string.
std::string aliased(const std::string& path, const struct stat& trace, std::span<const KeptFile> kept) {
    for (const KeptFile& file : kept) {
        struct stat info {};
        if (file.path.empty() || ::stat(file.path.c_str(), &info) != 0) continue;
        if (same_file(trace, info)) {
            return "the trace " + path + " is the same file as " + file.what + " " + file.path + "; nothing was done.";
        }
    }
    return {};
}

std::string cannot_write(const std::string& path, const std::string& reason) {
    return "cannot write the trace " + path + ": " + reason;
}

}  // namespace

std::variant<int, std::string> open_trace_file(const std::string& path, std::span<const KeptFile> kept) {
    // An existing file is compared before it is opened for writing at all.
    struct stat before {};
    const bool exists = ::stat(path.c_str(), &before) == 0;
    if (exists) {
        if (auto message = aliased(path, before, kept); !message.empty()) return message;
    }

    // Not truncated by the open, and not waiting for a FIFO's reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO && exists && S_ISFIFO(before.st_mode)) {
            return cannot_write(path, "it is a FIFO that no process reads");
        }
        return cannot_write(path, std::strerror(error));
    }
    auto fail = [fd](std::string message) -> std::variant<int, std::string> {
        ::close(fd);
        return message;
    };

    // The file opened is the one compared: a link may have changed meanwhile.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) return fail(cannot_write(path, std::strerror(errno)));
    if (auto message = aliased(path, opened, kept); !message.empty()) return fail(message);

    // Writes wait for a slow reader as any output does.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(cannot_write(path, std::strerror(errno)));
    if (S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) return fail(cannot_write(path, std::strerror(errno)));
    return fd;
}

}  // namespace romburn::trace
