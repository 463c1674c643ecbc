// The file that stands for the simulated drive's flash ROM.
//
// Opened once before the run: the path is resolved to the file it names
// (through any symbolic links), which must be a regular file of 65,536 or
// 131,072 bytes (its size is checked before a byte is read, and the open
// does not block, so a FIFO cannot hold the program), and which must be
// replaceable: the file and its folder writable and its owner one a new
// file can be given. A temporary file that an interrupted replace left
// beside it is removed then.
//
// Replaced as a whole once the drive has programmed its flash: the new
// contents go into a temporary file beside the target under a fixed name
// (NAME.romburn-sim.tmp), which takes the target's owner and mode, is
// synced and then renamed over the target, so the file holds either the
// old ROM or the new one, never a part. The replace calls only
// async-signal-safe functions and allocates nothing (every path is
// prepared when the file is opened), so a signal handler may run it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace romburn::sim {

class RomFile {
public:
    // The suffix of the temporary file beside the target.
    static constexpr std::string_view kTemporarySuffix = ".romburn-sim.tmp";

    // The file ready for the run, or a one-line message (without a line
    // end) saying why it cannot be used.
    static std::variant<RomFile, std::string> open(const std::string& path);

    const std::string& path() const { return path_; }            // as given
    const std::string& target() const { return target_; }        // the file it names
    const std::string& temporary() const { return temporary_; }  // beside the target
    const std::vector<std::uint8_t>& contents() const { return contents_; }
    // True when open() found and removed a temporary file of an earlier run.
    bool removed_leftover() const { return removed_leftover_; }

    // Replaces the file with `bytes`; 0, or the errno of the step that
    // failed, the file then unchanged and no temporary file left.
    // Async-signal-safe; keeps errno as it was.
    int replace(std::span<const std::uint8_t> bytes) const noexcept;

    // The line for a replace that failed with `error`, without a line end.
    std::string failure_message(int error) const;
    // The same, with no reason, ready for a signal handler: ends with a line break.
    const std::string& signal_failure_line() const { return signal_failure_line_; }

private:
    RomFile() = default;

    std::string path_;
    std::string target_;
    std::string folder_;
    std::string temporary_;
    std::string signal_failure_line_;
    std::vector<std::uint8_t> contents_;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    bool removed_leftover_ = false;
};

}  // namespace romburn::sim
