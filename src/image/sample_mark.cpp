#include "image/sample_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace romburn::image {

bool carries_sample_mark(std::span<const std::uint8_t> image) {
    if (image.size() < kSampleMarkOffset + kSampleMark.size()) return false;
    return std::equal(kSampleMark.begin(), kSampleMark.end(), image.begin() + kSampleMarkOffset,
                      [](char mark, std::uint8_t byte) { return static_cast<std::uint8_t>(mark) == byte; });
}

bool file_is_sample(const char* path) {
    // Opened without blocking and read only when it is a regular file, as
    // the updater opens its image: a FIFO with no writer must not hold the
    // run before its first port access, and a device is no image.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::array<std::uint8_t, kSampleMarkOffset + kSampleMark.size()> head{};
    std::size_t got = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        while (got < head.size()) {
            const ssize_t part = ::read(fd, head.data() + got, head.size() - got);
            if (part < 0 && errno == EINTR) continue;
            if (part <= 0) break;
            got += static_cast<std::size_t>(part);
        }
    }
    ::close(fd);
    return carries_sample_mark(std::span<const std::uint8_t>(head.data(), got));
}

void write_sample_mark(std::span<std::uint8_t> image) {
    for (std::size_t k = 0; k < kSampleMark.size() && kSampleMarkOffset + k < image.size(); ++k) {
        image[kSampleMarkOffset + k] = static_cast<std::uint8_t>(kSampleMark[k]);
    }
}

}  // namespace romburn::image
