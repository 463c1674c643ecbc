#include "sim/rom_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/layout.h"

namespace romburn::sim {
namespace {

std::string reason(int error) { return std::strerror(error); }

// Closes a descriptor at the end of a scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Writes all of `bytes`; 0 or the errno.
int write_all(int fd, std::span<const std::uint8_t> bytes) noexcept {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads exactly `bytes.size()` bytes; 0, the errno, or EIO for a file that
// ended early.
int read_all(int fd, std::span<std::uint8_t> bytes) {
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string folder_of(const std::string& file) {
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

std::variant<RomFile, std::string> RomFile::open(const std::string& path) {
    RomFile file;
    file.path_ = path;
    const std::string where = path + ": ";

    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return where + "cannot read the flash ROM file: " + reason(errno);
    file.target_ = resolved;
    file.folder_ = folder_of(file.target_);
    file.temporary_ = file.target_ + std::string(kTemporarySuffix);

    // Without blocking: a FIFO opens at once and is then refused as what it is.
    const Descriptor fd(::open(file.target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return where + "cannot read the flash ROM file: " + reason(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return where + "cannot read the flash ROM file: " + reason(errno);
    if (S_ISDIR(info.st_mode)) return where + "the flash ROM file is a directory";
    if (!S_ISREG(info.st_mode)) return where + "the flash ROM file is not a regular file (a FIFO, device or socket)";
    if (info.st_size != image::kImage64K && info.st_size != image::kImage128K) {
        return where + "flash ROM file is " + std::to_string(info.st_size) + " bytes; it must be 65536 or 131072";
    }
    file.contents_.resize(static_cast<std::size_t>(info.st_size));
    if (const int error = read_all(fd.get(), file.contents_)) {
        return where + "cannot read the flash ROM file: " + reason(error);
    }
    file.mode_ = info.st_mode & 07777;
    file.owner_ = info.st_uid;
    file.group_ = info.st_gid;

    // Replaceable: the file writable (a read-only file stays as it is) and
    // its folder too, for the temporary file and the rename.
    if (::faccessat(AT_FDCWD, file.target_.c_str(), W_OK, AT_EACCESS) != 0) {
        return where + "the flash ROM file is not writable (" + reason(errno) + "), so it could not be updated";
    }
    if (::faccessat(AT_FDCWD, file.folder_.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return where + "the folder " + file.folder_ + " is not writable (" + reason(errno) +
               "), so the flash ROM file could not be updated";
    }

    // A temporary file left by a replace that was cut off (kill -9, power).
    struct stat leftover {};
    if (::lstat(file.temporary_.c_str(), &leftover) == 0 && !S_ISDIR(leftover.st_mode)) {
        if (::unlink(file.temporary_.c_str()) != 0) {
            return where + "cannot remove " + file.temporary_ + ", left by an interrupted run: " + reason(errno);
        }
        file.removed_leftover_ = true;
    }

    // The temporary file can be made there and given the file's owner.
    {
        const Descriptor trial(
            ::open(file.temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (trial.get() < 0) {
            return where + "cannot create " + file.temporary_ + " (" + reason(errno) +
                   "), so the flash ROM file could not be updated";
        }
        const int kept = ::fchown(trial.get(), file.owner_, file.group_) == 0 ? 0 : errno;
        ::unlink(file.temporary_.c_str());
        if (kept != 0) {
            return where + "a new file could not keep the flash ROM file's owner " + std::to_string(file.owner_) +
                   ":" + std::to_string(file.group_) + " (" + reason(kept) + "), so it could not be updated";
        }
    }

    file.signal_failure_line_ =
        "romburn-sim: " + path + ": the dry run's ROM file could not be updated; it holds the old ROM.\n";
    return file;
}

int RomFile::replace(std::span<const std::uint8_t> bytes) const noexcept {
    const int saved_errno = errno;
    int error = 0;
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        // Owner first: a change of owner may clear the set-ID bits of the mode.
        if (::fchown(fd, owner_, group_) != 0 || ::fchmod(fd, mode_) != 0) error = errno;
        if (error == 0) error = write_all(fd, bytes);
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
        if (error != 0) ::unlink(temporary_.c_str());
    }
    if (error == 0) {
        // The rename itself reaches the disk with the folder's entry.
        const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    errno = saved_errno;
    return error;
}

std::string RomFile::failure_message(int error) const {
    return path_ + ": the dry run's ROM file could not be updated (" + reason(error) + "); it holds the old ROM";
}

}  // namespace romburn::sim
