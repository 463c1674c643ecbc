#include "medium/linux_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli/standard_descriptors.h"
#include "medium/proc_lines.h"

namespace romburn::medium {
namespace {

constexpr const char* kScreenDevice = "/dev/tty1";
constexpr const char* kSerialDevice = "/dev/ttyS0";
// How long the consoles must stay quiet before the keys typed so far
// count as all dropped: far longer than the kernel takes to hand a key on,
// far shorter than a person's next key.
constexpr int kKeysQuietMs = 100;
constexpr const char* kFloppyDevice = "/dev/fd0";
constexpr const char* kFloppyDirectory = "/floppy";
constexpr const char* kImagesDirectory = "/images";
constexpr const char* kAutoFile = "/auto";

// The floppy driver may create fd0 after the kernel has started us.
constexpr int kFloppyWaitSteps = 50;
// With kFloppyWaitSteps this allows about five seconds: 50 waits of 0.1 s.
constexpr long kFloppyWaitStepNs = 100'000'000;
constexpr int kFloppyMountTries = 3;
constexpr long kFloppyRetryNs = 500'000'000;

// When the target directory exists, mkdir fails without effect and the mount uses the one that is
// there.
void mount_filesystem(const char* source, const char* target, const char* type) {
    ::mkdir(target, 0755);
    ::mount(source, target, type, 0, nullptr);  // already there (EBUSY) is fine
}

void sleep_ns(long ns) {
    // The nanosecond part must stay below one second, so 1,500,000,000 becomes 1 s and 500,000,000
    // ns.
    timespec wait{ns / 1'000'000'000, ns % 1'000'000'000};
    // nanosleep writes the time still left back into wait, so a signal does not make the sleep
    // start over.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

bool exists(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0;
}

// Whether the kernel has a floppy driver with a drive: "fd" among the block
// devices of /proc/devices.
bool kernel_has_floppy() {
    std::FILE* devices = std::fopen("/proc/devices", "r");
    if (devices == nullptr) return false;
    char line[128];
    bool block = false;
    bool found = false;
    while (std::fgets(line, sizeof line, devices) != nullptr) {
        if (std::strncmp(line, "Block devices:", 14) == 0) block = true;
        if (block && names_device(line, "fd")) found = true;
    }
    std::fclose(devices);
    return found;
}

// Raw input (each key at once, no echo, no signals, no flow control, CR as
// it is), output with LF sent as CR LF.
void set_console_mode(int fd, bool serial) {
    termios mode{};
    // A descriptor that is not a terminal is left as it is.
    if (::tcgetattr(fd, &mode) != 0) return;
    mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_oflag |= OPOST | ONLCR;
    // A read returns as soon as one byte is there, with no timer running.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (serial) {
        // 115200 baud, 8 data bits, no parity, 1 stop bit.
        mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        // CLOCAL ignores the modem control lines, so the port works without a carrier signal;
        // CREAD turns the receiver on.
        mode.c_cflag |= CS8 | CREAD | CLOCAL;
        ::cfsetispeed(&mode, B115200);
        ::cfsetospeed(&mode, B115200);
    }
    ::tcsetattr(fd, TCSANOW, &mode);
}

int open_console(const char* device, bool serial) {
    // O_NOCTTY keeps the device from becoming the controlling terminal. A failed open leaves a
    // negative descriptor, which the rest of the class takes as a console left out.
    const int fd = ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) set_console_mode(fd, serial);
    return fd;
}

// write may take only part of the bytes, so the loop goes on with the rest. A negative descriptor
// makes this a no-op, and an error other than an interruption drops what is left.
void write_all(int fd, std::string_view bytes) {
    while (fd >= 0 && !bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

LinuxSystem::LinuxSystem() {
    mount_filesystem("proc", "/proc", "proc");
    mount_filesystem("sysfs", "/sys", "sysfs");
    mount_filesystem("devtmpfs", "/dev", "devtmpfs");
    // The kernel gives process 1 the console as 0, 1 and 2 only when the
    // initramfs has /dev/console; otherwise they are closed until now, and
    // process 1 goes on whatever this says.
    open_closed_standard_descriptors();
    screen_fd_ = open_console(kScreenDevice, false);
    // A PC without a first serial port: that console is left out.
    serial_fd_ = open_console(kSerialDevice, true);
}

LinuxSystem::~LinuxSystem() {
    if (screen_fd_ >= 0) ::close(screen_fd_);
    if (serial_fd_ >= 0) ::close(serial_fd_);
}

void LinuxSystem::to_screen(std::string_view bytes) { write_all(screen_fd_, bytes); }

void LinuxSystem::to_serial(std::string_view bytes) { write_all(serial_fd_, bytes); }

void LinuxSystem::read_keys(int timeout_ms) {
    pollfd fds[2];
    nfds_t count = 0;
    for (const int fd : {screen_fd_, serial_fd_}) {
        if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    }
    if (count == 0) {
        if (timeout_ms < 0) ::pause();  // no console to type on
        return;
    }
    if (::poll(fds, count, timeout_ms) <= 0) return;
    for (nfds_t k = 0; k < count; ++k) {
        if ((fds[k].revents & POLLIN) == 0) continue;
        char bytes[64];
        const ssize_t got = ::read(fds[k].fd, bytes, sizeof bytes);
        if (got > 0) keys_.append(bytes, static_cast<std::size_t>(got));
    }
}

bool LinuxSystem::key_waiting() {
    if (keys_.empty()) read_keys(0);
    return !keys_.empty();
}

char LinuxSystem::take_key() {
    while (keys_.empty()) read_keys(-1);
    const char key = keys_.front();
    keys_.erase(0, 1);
    return key;
}

void LinuxSystem::drop_keys() {
    // Every key the consoles hold, however many, and those still on their
    // way: a key the serial port or the keyboard has taken reaches the
    // terminal a moment later (the kernel hands it on from a work queue).
    // Each read takes at most a buffer's worth; the consoles must then stay
    // quiet for a while before nothing is left.
    do {
        keys_.clear();
        read_keys(kKeysQuietMs);
    } while (!keys_.empty());
}

std::optional<std::string> LinuxSystem::grant_ports(const ata::Channel& channel) { return ports_.grant_ports(channel); }

hw::ChannelEvidence LinuxSystem::channel_evidence() { return hw::system_channel_evidence(); }

std::uint64_t LinuxSystem::now_ns() { return hw::monotonic_ns(); }

void LinuxSystem::mount_floppy() {
    floppy_looked_at_ = true;
    const bool driver = kernel_has_floppy();
    if (driver) {
        for (int step = 0; step < kFloppyWaitSteps && !exists(kFloppyDevice); ++step) sleep_ns(kFloppyWaitStepNs);
    }
    if (!exists(kFloppyDevice)) {
        if (driver) floppy_problem_ = "the floppy drive did not come up";
        return;
    }
    ::mkdir(kFloppyDirectory, 0755);
    int error = 0;
    for (int attempt = 0; attempt < kFloppyMountTries && !floppy_mounted_; ++attempt) {
        if (attempt > 0) sleep_ns(kFloppyRetryNs);
        floppy_mounted_ = ::mount(kFloppyDevice, kFloppyDirectory, "vfat", MS_RDONLY, nullptr) == 0;
        if (!floppy_mounted_) error = errno;
    }
    if (!floppy_mounted_) floppy_problem_ = std::string("the floppy could not be read (") + std::strerror(error) + ")";
}

std::vector<ImagePlace> LinuxSystem::image_places() {
    if (!floppy_looked_at_) mount_floppy();
    std::vector<ImagePlace> places;
    // The order here is the order in which find_images lists the places.
    if (exists(kImagesDirectory)) places.push_back({kImagesDirectory, "on this medium"});
    if (floppy_mounted_) places.push_back({kFloppyDirectory, "on the floppy"});
    return places;
}

std::string LinuxSystem::places_problem() {
    if (!floppy_looked_at_) mount_floppy();
    // A CD or a stick carries its images; a floppy drive without a disk
    // beside it is no problem then.
    if (floppy_problem_.empty() || exists(kImagesDirectory)) return {};
    return floppy_problem_ + "; this PC gives the system " + std::to_string(memory_kb()) + " KB of memory";
}

bool LinuxSystem::started_from_cd_or_stick() { return exists(kImagesDirectory); }

unsigned long LinuxSystem::memory_kb() const {
    std::FILE* info = std::fopen("/proc/meminfo", "r");
    if (info == nullptr) return 0;
    unsigned long kb = 0;
    char line[128];
    while (std::fgets(line, sizeof line, info) != nullptr) {
        if (const std::optional<std::uint64_t> total = mem_total_kb(line)) {
            kb = static_cast<unsigned long>(*total);
            break;
        }
    }
    std::fclose(info);
    return kb;
}

std::vector<DirectoryEntry> LinuxSystem::list_directory(const std::string& directory) {
    std::vector<DirectoryEntry> entries;
    // Plain directory reading: the medium's program carries no more of the
    // C++ library than it needs.
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return entries;
    while (const dirent* item = ::readdir(folder)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        std::string path = directory;
        path += '/';
        path += name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        entries.push_back({name, S_ISREG(info.st_mode), static_cast<std::uintmax_t>(info.st_size)});
    }
    ::closedir(folder);
    return entries;
}

FileBytes LinuxSystem::read_file(const std::string& path, std::size_t limit) {
    FileBytes file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.error = std::strerror(errno);
        return file;
    }
    file.bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, file.bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The floppy driver reports a bad sector or a broken chain as EIO.
            file.error = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    file.bytes.resize(got);
    return file;
}

std::optional<std::string> LinuxSystem::auto_line() {
    if (!exists(kAutoFile)) return std::nullopt;
    const FileBytes file = read_file(kAutoFile, kAutoFileLimit);
    return std::string(file.bytes.begin(), file.bytes.end());
}

RecordWrite LinuxSystem::append_record(std::string_view text) {
    RecordWrite record;
    record.floppy = floppy_mounted_;
    if (!floppy_mounted_) return record;
    // Writable only for this append; a write-protected floppy refuses here.
    if (::mount(kFloppyDevice, kFloppyDirectory, "vfat", MS_REMOUNT, nullptr) != 0) {
        record.error = errno == EROFS || errno == EACCES ? std::string("the floppy is write-protected")
                                                         : std::string(std::strerror(errno));
        return record;
    }
    const std::string path = std::string(kFloppyDirectory) + "/" + kRecordName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        record.error = std::strerror(errno);
    } else {
        while (!text.empty()) {
            const ssize_t written = ::write(fd, text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) {
                record.error = std::strerror(errno);
                break;
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        if (::fsync(fd) != 0 && record.error.empty()) record.error = std::strerror(errno);
        if (::close(fd) != 0 && record.error.empty()) record.error = std::strerror(errno);
    }
    ::mount(kFloppyDevice, kFloppyDirectory, "vfat", MS_REMOUNT | MS_RDONLY, nullptr);
    ::sync();
    return record;
}

bool LinuxSystem::enter_directory(const std::string& directory) { return ::chdir(directory.c_str()) == 0; }

void LinuxSystem::pause_seconds(unsigned seconds) { sleep_ns(static_cast<long>(seconds) * 1'000'000'000L); }

void LinuxSystem::power_off() {
    // Everything written must leave the serial port before the power goes.
    for (const int fd : {screen_fd_, serial_fd_}) {
        // tcdrain waits until the output has been sent, not merely queued.
        if (fd >= 0) ::tcdrain(fd);
    }
    ::sync();
    ::reboot(RB_POWER_OFF);
}

}  // namespace romburn::medium
