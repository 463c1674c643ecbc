#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace romburn::tools {
namespace {

std::string reason(const std::string& path, const std::string& what, int error) {
    return path + ": " + what + std::strerror(error) + "; " + path + " is left as it was";
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// The temporary file while it is written: closed and removed unless kept.
class Temporary {
public:
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty()) ::unlink(name_.c_str());
    }

    // Creates a file of a unique name from `pattern` (ending in XXXXXX),
    // exclusively, so no other file is ever opened under that name.
    bool create(std::string pattern) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) return false;
        name_ = name.data();
        return true;
    }

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }

    // Closes the file; the close's own failure counts (a delayed write error).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

    // After the rename: the name now belongs to the finished file.
    void keep() { name_.clear(); }

private:
    int fd_ = -1;
    std::string name_;
};

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The permissions a new file gets from open(2): 0666 less the umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::optional<std::string> replace_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (!path.empty() && path.back() == '/') return path + ": names a folder; give the name of the file to write";

    // Through a symbolic link the file it leads to is replaced, and the link stays.
    std::string target = path;
    mode_t mode = new_file_mode();
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            return path + ": " + kind_of(existing.st_mode) +
                   ", not a regular file; the image is written only to a regular file";
        }
        mode = existing.st_mode & 07777;
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) return reason(path, "", errno);
        target = resolved;
    } else if (errno != ENOENT) {
        return reason(path, "", errno);
    } else if (struct stat link{}; ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link that leads to no file: there is no file to replace, and
        // writing a file over the link would lose the link.
        return path + ": a symbolic link that leads to no file; " + path + " is left as it was";
    }

    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);

    Temporary temporary;
    if (!temporary.create(prefix + "." + base + ".XXXXXX")) {
        return reason(path, "cannot create a temporary file in " + folder + ": ", errno);
    }
    if (!write_all(temporary.fd(), bytes)) return reason(path, "cannot write: ", errno);
    if (::fchmod(temporary.fd(), mode) != 0) return reason(path, "cannot set the permissions: ", errno);
    if (::fsync(temporary.fd()) != 0) return reason(path, "cannot write: ", errno);
    if (!temporary.close()) return reason(path, "cannot write: ", errno);
    if (::rename(temporary.name().c_str(), target.c_str()) != 0) return reason(path, "cannot replace it: ", errno);
    temporary.keep();
    return std::nullopt;
}

}  // namespace romburn::tools
