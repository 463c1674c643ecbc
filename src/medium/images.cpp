/*
 * Lists the image files of each place and finds out which can be offered by running the updater's
 * own steps on them. Each file is tried without an option word and, if refused, once more with
 * /SMN. A reading enters the entry's folder first, because the updater gets the bare file name,
 * and does not go back afterwards.
 */
#include "medium/images.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "driver/romburn.h"
#include "image/layout.h"
#include "image_report.h"
#include "medium/text_only_platform.h"

namespace romburn::medium {
namespace {

// romburn's message as one line: the text it printed, blanks and line
// breaks at its ends dropped, inner line breaks as blanks.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    const std::size_t first = text.find_first_not_of(' ');
    // Text made up only of blanks, or none at all, ends here as an empty message.
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    // Both positions are inclusive: " open error. " has first 1 and last 11, so 11 characters
    // remain.
    return text.substr(first, last - first + 1);
}

}  // namespace

ImageReading read_image(MediumSystem& system, const ImageEntry& entry, const std::string& option_word) {
    ImageReading reading;
    if (!system.enter_directory(entry.directory)) {
        reading.text = "the folder " + entry.directory + " cannot be entered";
        return reading;
    }
    TextOnlyPlatform text;
    NoRunObserver unwatched;
    // Each reading gets a new Romburn, so no field carries over from another image.
    auto prog = std::make_unique<Romburn>(text, unwatched);
    // The pointers refer to the caller's strings, which stay alive for the whole reading.
    std::vector<const char*> words{"romburn", entry.name.c_str()};
    if (!option_word.empty()) words.push_back(option_word.c_str());
    // A true result from command_line counts as a refusal, and the image steps are then skipped.
    if (prog->command_line(static_cast<int>(words.size()), words.data()) || !tools::read_image_as_updater(*prog)) {
        reading.text = one_line(text.said);
        return reading;
    }
    reading.accepted = true;
    reading.text = tools::image_report(*prog);
    reading.version = image::version_bytes(prog->rom_version12, prog->rom_version34);
    return reading;
}

std::vector<ImageEntry> find_images(MediumSystem& system) {
    std::vector<ImageEntry> entries;
    // A place whose folder cannot be opened adds no entries.
    for (const ImagePlace& place : system.image_places()) {
        std::vector<ImageEntry> here;
        // Plain directory reading: the medium's program carries no more of
        // the C++ library than it needs.
        if (DIR* folder = ::opendir(place.directory.c_str())) {
            while (const dirent* item = ::readdir(folder)) {
                const std::string path = place.directory + "/" + item->d_name;
                struct stat info {};
                // stat follows symbolic links, so a link to a regular file is listed, while "."
                // and ".." drop out as directories.
                if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
                ImageEntry entry;
                entry.name = item->d_name;
                entry.directory = place.directory;
                entry.where = place.where;
                entry.bytes = static_cast<std::uintmax_t>(info.st_size);
                here.push_back(std::move(entry));
            }
            ::closedir(folder);
        }
        // readdir promises no order. Names compare by character code, so "B.BIN" comes before
        // "a.bin".
        std::sort(here.begin(), here.end(), [](const ImageEntry& a, const ImageEntry& b) { return a.name < b.name; });
        for (ImageEntry& entry : here) {
            const ImageReading standard = read_image(system, entry, "");
            if (standard.accepted) {
                entry.offered = true;
            } else if (read_image(system, entry, "/SMN").accepted) {
                entry.offered = true;
                entry.n_layout_only = true;
            } else {
                // When both layouts are refused, the message from the standard one is kept.
                entry.reason = standard.text;
            }
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace romburn::medium
