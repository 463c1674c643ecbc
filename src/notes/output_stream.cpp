#include "notes/output_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace romburn {

void OutputStream::write(std::string_view bytes) {
    while (error_ == 0 && !bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno != EINTR) error_ = errno;
            continue;
        }
        // A descriptor that takes nothing would keep this loop going for ever.
        if (written == 0) error_ = EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::optional<std::string> OutputStream::failure() const {
    if (error_ == 0) return std::nullopt;
    return name_ + " is incomplete: " + std::strerror(error_);
}

}  // namespace romburn
