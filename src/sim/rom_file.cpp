#include "sim/rom_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <stdlib.h>
#include <unistd.h>

#include "image/layout.h"

namespace romburn::sim {
namespace {

std::string reason() { return std::strerror(errno); }

}  // namespace

std::variant<std::vector<std::uint8_t>, std::string> load_rom_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot read the flash ROM file: " + reason();
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() != image::kImage64K && bytes.size() != image::kImage128K) {
        return path + ": flash ROM file is " + std::to_string(bytes.size()) + " bytes; it must be 65536 or 131072";
    }
    return bytes;
}

std::optional<std::string> replace_rom_file(const std::string& path, const std::vector<std::uint8_t>& contents) {
    // The temporary file sits next to the target so that rename stays on one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return path + ": cannot create a temporary file: " + reason();
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    const bool complete = written == contents.size() && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!complete || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string message = path + ": cannot replace the flash ROM file: " + reason();
        ::unlink(temporary.c_str());
        return message;
    }
    return std::nullopt;
}

}  // namespace romburn::sim
