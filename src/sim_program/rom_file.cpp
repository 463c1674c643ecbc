#include "sim_program/rom_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
    int release() { return std::exchange(fd_, -1); }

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

// How often open() takes the lock again after the file was replaced under it.
constexpr int kLockAttempts = 100;

// Six letters or digits, different from run to run.
std::string random_tag() {
    static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string tag;
    for (int k = 0; k < 6; ++k) tag += kLetters[pick(source)];
    return tag;
}

std::string file_name_of(const std::string& file) { return file.substr(file.rfind('/') + 1); }

bool all_of_class(std::string_view text, bool (*in_class)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), in_class);
}

// NAME.romburn-sim.PID.XXXXXX, or the older fixed NAME.romburn-sim.tmp.
bool is_temporary_of(const std::string& name, std::string_view entry) {
    if (entry == name + std::string(RomFile::kOldTemporarySuffix)) return true;
    const std::string start = name + std::string(RomFile::kTemporaryMarker);
    if (!entry.starts_with(start)) return false;
    const std::string_view rest = entry.substr(start.size());
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view tag = rest.substr(dot + 1);
    return all_of_class(rest.substr(0, dot), [](char c) { return c >= '0' && c <= '9'; }) && tag.size() == 6 &&
           all_of_class(tag, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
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
    if (::realpath(path.c_str(), resolved) == nullptr)
        return where + "cannot read the flash ROM file: " + reason(errno);
    file.target_ = resolved;
    file.folder_ = folder_of(file.target_);
    file.temporary_ = file.target_ + std::string(kTemporaryMarker) + std::to_string(::getpid()) + "." + random_tag();

    // Locked, and still the file in place once the lock is held: a run that
    // renamed its new ROM over the target between this open and the lock
    // held the old file's lock, which says nothing about the new one.
    struct stat info {};
    for (int attempt = 0;; ++attempt) {
        // Without blocking: a FIFO opens at once and is then refused as what it is.
        Descriptor fd(::open(file.target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.get() < 0) return where + "cannot read the flash ROM file: " + reason(errno);
        if (::fstat(fd.get(), &info) != 0) return where + "cannot read the flash ROM file: " + reason(errno);
        if (S_ISDIR(info.st_mode)) return where + "the flash ROM file is a directory";
        if (!S_ISREG(info.st_mode))
            return where + "the flash ROM file is not a regular file (a FIFO, device or socket)";
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return where + "the flash ROM file is in use by another run";
            return where + "cannot lock the flash ROM file: " + reason(errno);
        }
        struct stat in_place {};
        if (::stat(file.target_.c_str(), &in_place) != 0)
            return where + "cannot read the flash ROM file: " + reason(errno);
        if (in_place.st_dev == info.st_dev && in_place.st_ino == info.st_ino) {
            file.locked_fd_ = fd.release();
            break;
        }
        // Each new try follows a replace by a run that has ended; runs
        // that keep replacing the file faster than it can be locked are
        // another run's use of it.
        if (attempt == kLockAttempts) return where + "the flash ROM file is in use by another run";
    }

    if (info.st_size != image::kImage64K && info.st_size != image::kImage128K) {
        return where + "flash ROM file is " + std::to_string(info.st_size) + " bytes; it must be 65536 or 131072";
    }
    file.contents_.resize(static_cast<std::size_t>(info.st_size));
    if (const int error = read_all(file.locked_fd_, file.contents_)) {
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

    // Temporary files left by replaces that were cut off (kill -9, power):
    // with the lock held, no other run is writing one.
    if (auto failure = file.remove_leftovers()) return where + *failure;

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
            return where + "a new file could not keep the flash ROM file's owner " + std::to_string(file.owner_) + ":" +
                   std::to_string(file.group_) + " (" + reason(kept) + "), so it could not be updated";
        }
    }

    file.signal_failure_line_ =
        "romburn-sim: " + path + ": the dry run's ROM file could not be updated; it holds the old ROM.\n";
    return file;
}

std::optional<std::string> RomFile::remove_leftovers() {
    const std::string name = file_name_of(target_);
    DIR* folder = ::opendir(folder_.c_str());
    if (folder == nullptr) return "cannot read the folder " + folder_ + ": " + reason(errno);
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(folder)) {
        if (is_temporary_of(name, entry->d_name))
            found.push_back(folder_ + (folder_ == "/" ? "" : "/") + entry->d_name);
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end());
    for (const std::string& leftover : found) {
        struct stat info {};
        if (::lstat(leftover.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        if (::unlink(leftover.c_str()) != 0) {
            return "cannot remove " + leftover + ", left by an interrupted run: " + reason(errno);
        }
        removed_leftovers_.push_back(leftover);
    }
    return std::nullopt;
}

RomFile::RomFile(RomFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      temporary_(std::move(other.temporary_)),
      signal_failure_line_(std::move(other.signal_failure_line_)),
      contents_(std::move(other.contents_)),
      mode_(other.mode_),
      owner_(other.owner_),
      group_(other.group_),
      removed_leftovers_(std::move(other.removed_leftovers_)),
      locked_fd_(std::exchange(other.locked_fd_, -1)) {}

RomFile& RomFile::operator=(RomFile&& other) noexcept {
    if (this != &other) {
        if (locked_fd_ >= 0) ::close(locked_fd_);
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        folder_ = std::move(other.folder_);
        temporary_ = std::move(other.temporary_);
        signal_failure_line_ = std::move(other.signal_failure_line_);
        contents_ = std::move(other.contents_);
        mode_ = other.mode_;
        owner_ = other.owner_;
        group_ = other.group_;
        removed_leftovers_ = std::move(other.removed_leftovers_);
        locked_fd_ = std::exchange(other.locked_fd_, -1);
    }
    return *this;
}

RomFile::~RomFile() {
    if (locked_fd_ >= 0) ::close(locked_fd_);
}

// Not tools/replace_file: this replacement runs from a signal's exit action
// too, so it allocates nothing and calls only async-signal-safe functions,
// with a temporary name and the file's owner and mode fixed at the start,
// under the ROM's lock; replace_file builds its name and message as it goes.
int RomFile::replace(std::span<const std::uint8_t> bytes) const noexcept {
    const int saved_errno = errno;
    int error = 0;
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temporary_.c_str(), kCreate, 0600);
    if (fd < 0 && errno == EEXIST) {
        // The name is this run's own: a replace that a signal cut off left it
        // (the signal's exit action replaces again).
        ::unlink(temporary_.c_str());
        fd = ::open(temporary_.c_str(), kCreate, 0600);
    }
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
