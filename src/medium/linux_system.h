// The medium's seam on the real PC, as the first process of the medium's own
// kernel: it mounts proc, sysfs and devtmpfs, opens the VGA console (tty1)
// and the first serial port (ttyS0, 115200 8N1) with raw input on both,
// finds the floppy (waiting for /dev/fd0 while the kernel's floppy driver
// brings it up) and mounts it read-only at /floppy, reaches the IDE ports by
// romburn's Linux back end (ioperm on the channel), and switches the PC off
// after both consoles have sent everything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hw/linux_platform.h"
#include "medium/medium_system.h"

namespace romburn::medium {

class LinuxSystem final : public MediumSystem {
public:
    LinuxSystem();
    ~LinuxSystem() override;
    LinuxSystem(const LinuxSystem&) = delete;
    LinuxSystem& operator=(const LinuxSystem&) = delete;

    void to_screen(std::string_view bytes) override;
    void to_serial(std::string_view bytes) override;
    bool key_waiting() override;
    char take_key() override;
    void drop_keys() override;
    Platform& machine() override { return ports_; }
    std::optional<std::string> grant_ports(const ata::Channel& channel) override;
    hw::ChannelEvidence channel_evidence() override;
    std::uint64_t now_ns() override;
    std::vector<ImagePlace> image_places() override;
    std::string places_problem() override;
    bool started_from_cd_or_stick() override;
    std::vector<DirectoryEntry> list_directory(const std::string& directory) override;
    FileBytes read_file(const std::string& path, std::size_t limit) override;
    std::optional<std::string> auto_line() override;
    RecordWrite append_record(std::string_view text) override;
    bool enter_directory(const std::string& directory) override;
    void pause_seconds(unsigned seconds) override;
    void power_off() override;

private:
    // Reads what the consoles hold into the key queue, waiting at most
    // `timeout_ms` (-1: until a key comes).
    void read_keys(int timeout_ms);
    void mount_floppy();
    // MemTotal of /proc/meminfo: what the kernel left for the system.
    unsigned long memory_kb() const;

    hw::LinuxPlatform ports_;
    int screen_fd_ = -1;
    int serial_fd_ = -1;
    std::string keys_;  // the keys read and not yet taken, oldest first
    bool floppy_looked_at_ = false;
    bool floppy_mounted_ = false;
    std::string floppy_problem_;
};

}  // namespace romburn::medium
