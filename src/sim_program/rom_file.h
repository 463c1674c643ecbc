// The file that stands for the simulated drive's flash ROM.
//
// Opened once before the run: the path is resolved to the file it names
// (through any symbolic links), which must be a regular file of 65,536 or
// 131,072 bytes (its size is checked before a byte is read, and the open
// does not block, so a FIFO cannot hold the program), and which must be
// replaceable: the file and its folder writable and its owner one a new
// file can be given.
//
// One run per file: the open takes an exclusive lock (flock, without
// waiting) on the file and holds it as long as the object lives; a file
// another run holds is refused. The lock is taken on the file the path
// names at that moment (a run that has just renamed its new ROM into place
// has given its lock up with the old file, so the open checks the locked
// file is still the one in place, and tries again if not), and the contents
// are read only once it is held. Only the lock holder removes the temporary
// files that interrupted replaces left beside the target.
//
// Replaced as a whole once the drive has programmed its flash: the new
// contents go into a temporary file beside the target under a name of this
// run's own (NAME.romburn-sim.PID.XXXXXX, created exclusively), which takes
// the target's owner and mode, is synced and then renamed over the target,
// so the file holds either the old ROM or the new one, never a part. The
// replace calls only async-signal-safe functions and allocates nothing
// (every path is prepared when the file is opened), so a signal handler may
// run it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace romburn::sim {

class RomFile {
public:
    // What follows the target's name in a temporary file's name: this
    // marker, then the process number, a dot and six random letters or
    // digits. NAME.romburn-sim.tmp, the name earlier versions used, counts
    // as a leftover too.
    static constexpr std::string_view kTemporaryMarker = ".romburn-sim.";
    static constexpr std::string_view kOldTemporarySuffix = ".romburn-sim.tmp";

    // The file ready for the run, or a one-line message (without a line
    // end) saying why it cannot be used.
    static std::variant<RomFile, std::string> open(const std::string& path);

    const std::string& path() const { return path_; }            // as given
    const std::string& target() const { return target_; }        // the file it names
    const std::string& temporary() const { return temporary_; }  // beside the target
    const std::vector<std::uint8_t>& contents() const { return contents_; }
    // The temporary files of earlier runs that open() found and removed.
    const std::vector<std::string>& removed_leftovers() const { return removed_leftovers_; }

    // Replaces the file with `bytes`; 0, or the errno of the step that
    // failed, the file then unchanged and no temporary file left.
    // Async-signal-safe; keeps errno as it was.
    int replace(std::span<const std::uint8_t> bytes) const noexcept;

    // The line for a replace that failed with `error`, without a line end.
    std::string failure_message(int error) const;
    // The same, with no reason, ready for a signal handler: ends with a line break.
    const std::string& signal_failure_line() const { return signal_failure_line_; }

    RomFile(RomFile&& other) noexcept;
    RomFile& operator=(RomFile&& other) noexcept;
    RomFile(const RomFile&) = delete;
    RomFile& operator=(const RomFile&) = delete;
    // Gives the lock up.
    ~RomFile();

private:
    RomFile() = default;
    // Removes the temporary files of earlier runs; a message when one stays.
    std::optional<std::string> remove_leftovers();

    std::string path_;
    std::string target_;
    std::string folder_;
    std::string temporary_;
    std::string signal_failure_line_;
    std::vector<std::uint8_t> contents_;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    std::vector<std::string> removed_leftovers_;
    int locked_fd_ = -1;  // the target, open and locked
};

}  // namespace romburn::sim
