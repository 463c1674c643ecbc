// The seam between the boot medium's program and the PC it runs on: the two
// consoles (the VGA screen and the first serial port), the keys typed on
// either, the IDE ports with the kernel's evidence of who holds a channel,
// the places that hold firmware images, the unattended run's words, a pause
// and the power-off. The medium's screens and flow reach the machine only
// through it, so the same flow runs on the real PC and on the simulated one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/ata.h"
#include "channel/channel_check.h"
#include "platform/platform.h"

namespace romburn::medium {

// The file in the floppy's root that holds the runs' records.
inline constexpr const char* kRecordName = "ROMBURN.LOG";

// What became of a run's record on the floppy.
struct RecordWrite {
    bool floppy = false;  // a floppy is there to hold it
    std::string error;    // why it could not be written; empty when it was
};

// More than the longest line the unattended run takes, so that a longer
// file is seen as longer rather than cut to a line that would pass.
inline constexpr std::size_t kAutoFileLimit = 4096;

// A directory that holds firmware images as plain files, and how the screen
// names it ("on the floppy", "on this medium").
struct ImagePlace {
    std::string directory;
    std::string where;
};

// One entry of a directory: its name, whether it is a plain file, its size.
struct DirectoryEntry {
    std::string name;
    bool regular = false;
    std::uintmax_t bytes = 0;
};

// A file's bytes as read; `error` tells why the read stopped short (a bad
// sector, a broken cluster chain), empty when it read to the end.
struct FileBytes {
    std::vector<std::uint8_t> bytes;
    std::string error;
};

class MediumSystem {
public:
    virtual ~MediumSystem() = default;

    // ---- consoles: bytes as they are, escape sequences included
    virtual void to_screen(std::string_view bytes) = 0;
    virtual void to_serial(std::string_view bytes) = 0;

    // ---- keys typed on either console
    // True while a key is waiting; never takes it.
    virtual bool key_waiting() = 0;
    // Waits for the next key and takes it.
    virtual char take_key() = 0;
    // Takes every key typed so far, so none of them answers the next question.
    virtual void drop_keys() = 0;

    // ---- the machine
    // The IDE ports and the seconds clock; its console and key operations are
    // not used (the medium has its own).
    virtual Platform& machine() = 0;
    // The right to reach the channel's ports (ioperm); the reason on refusal.
    virtual std::optional<std::string> grant_ports(const ata::Channel& channel) = 0;
    // What the kernel shows of the drivers on the IDE channels.
    virtual hw::ChannelEvidence channel_evidence() = 0;
    // A clock in nanoseconds for the notes on waits that last.
    virtual std::uint64_t now_ns() = 0;

    // ---- files
    // The directories that hold images, in the order they are offered.
    virtual std::vector<ImagePlace> image_places() = 0;
    // Why the place that should hold the images could not be read (the
    // floppy the PC started from, when it cannot be mounted), with the
    // memory the system has; empty when nothing is amiss.
    virtual std::string places_problem() = 0;
    // The medium carries its images itself: the PC started from a CD or a
    // stick, which the probe then looks for among the drives.
    virtual bool started_from_cd_or_stick() = 0;
    // The entries of a directory, in no particular order; none when it
    // cannot be read.
    virtual std::vector<DirectoryEntry> list_directory(const std::string& directory) = 0;
    // At most `limit` bytes of the file from its start.
    virtual FileBytes read_file(const std::string& path, std::size_t limit) = 0;
    // The unattended run's file as it stands, every byte of it up to
    // kAutoFileLimit (the flow decides whether it is one line it takes);
    // nullopt: no such file, the medium is interactive.
    virtual std::optional<std::string> auto_line() = 0;
    // Makes `directory` the current one: romburn opens its image there.
    virtual bool enter_directory(const std::string& directory) = 0;

    // Appends a run's record to ROMBURN.LOG in the floppy's root and has it
    // on the disk before it returns: the floppy stays read-only until then.
    virtual RecordWrite append_record(std::string_view text) = 0;

    // ---- time and power
    virtual void pause_seconds(unsigned seconds) = 0;
    // Sends everything written to the consoles, then switches the PC off.
    // Returns only when the kernel could not switch it off.
    virtual void power_off() = 0;
};

}  // namespace romburn::medium
