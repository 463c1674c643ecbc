/*
 * Backs the medium's file calls with real directories and files, adding scripted keys, delays and
 * read errors. run_flow drives a MediumFlow over the fake until power_off or take_key throws, and
 * the fake keeps what was recorded.
 */
#include "support/medium_fake.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace romburn::test {

// Changes the whole process's directory, so later relative paths resolve there.
bool FakeMediumSystem::enter_directory(const std::string& directory) { return ::chdir(directory.c_str()) == 0; }

std::vector<medium::DirectoryEntry> FakeMediumSystem::list_directory(const std::string& directory) {
    // The clear below makes this happen once; a second listing adds no keys.
    ahead_ += ahead_at_listing_;
    ahead_at_listing_.clear();
    listings_.push_back(sim_.trace().size());
    sim_.advance(listing_ns_);
    std::vector<medium::DirectoryEntry> entries;
    std::error_code error;
    // With the error code, a directory that cannot be opened lists as empty.
    for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
        const bool regular = item.is_regular_file();
        entries.push_back({item.path().filename().string(), regular, regular ? item.file_size() : 0});
    }
    return entries;
}

medium::FileBytes FakeMediumSystem::read_file(const std::string& path, std::size_t limit) {
    medium::FileBytes file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        file.error = "No such file or directory";
        return file;
    }
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (file.bytes.size() > limit) file.bytes.resize(limit);
    // The limit applies first: 10000 bytes under a limit of 4096 leave 2048.
    if (const auto failing = read_errors_.find(path); failing != read_errors_.end()) {
        // The sectors before the bad one read; the rest do not.
        file.bytes.resize(file.bytes.size() / 2);
        file.error = failing->second;
    }
    return file;
}

medium::RecordWrite FakeMediumSystem::append_record(std::string_view text) {
    // Noted even when no floppy is set or the append fails.
    serial_at_appends_.push_back(serial_);
    medium::RecordWrite write{floppy_, floppy_ ? record_error_ : std::string()};
    if (floppy_ && record_error_.empty()) record_.append(text);
    return write;
}

FlowEnd run_flow(FakeMediumSystem& system) {
    try {
        medium::MediumFlow(system).run();
    } catch (const PoweredOff&) {
        return FlowEnd::PoweredOff;
    } catch (const OutOfKeys&) {
    }
    // Reached when the typed keys run out, or if run() returns.
    return FlowEnd::WaitingForKey;
}

}  // namespace romburn::test
