#include "medium/images.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "driver/ascii_case.h"
#include "driver/command_selection.h"
#include "driver/romburn.h"
#include "image/image_report.h"
#include "image/layout.h"
#include "image/sample_mark.h"
#include "no_ports/text_only_platform.h"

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

constexpr std::string_view kNotImage = "not an image: ";

// The ROM size words of a 64 KB and of a 128 KB image.
constexpr std::uint16_t kRomSize64K = 0x4000;

std::string size_reason(std::uintmax_t bytes) {
    char text[96];
    std::snprintf(text, sizeof text, "%ju bytes (an image has %u or %u)", bytes, unsigned{image::kImage64K},
                  unsigned{image::kImage128K});
    return text;
}

// "all zeros", "every byte is FFh": a blank or erased chip's dump, or a
// file that lost its contents; empty when the bytes differ.
std::string repeated_byte_reason(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || std::any_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b != bytes[0]; })) {
        return {};
    }
    if (bytes[0] == 0) return "all zeros";
    char text[32];
    std::snprintf(text, sizeof text, "every byte is %02Xh", unsigned{bytes[0]});
    return text;
}

std::string rom_size_warning(const std::vector<std::uint8_t>& bytes, image::Layout layout) {
    const image::ImageFields fields = image::read_fields(bytes, layout);
    const auto word =
        static_cast<std::uint16_t>((fields.rom_size[0] | (fields.rom_size[1] << 8)) & image::kRomSizeMask);
    if (word == kRomSize64K || word == image::kRomSize128K) return {};
    char text[160];
    std::snprintf(text, sizeof text,
                  "its ROM size word is 0x%04X, neither 0x4000 (64 KB) nor 0x8000 (128 KB): make sure it is "
                  "the maker's image for this drive",
                  unsigned{word});
    return text;
}

// Judges one plain file; `entry` has its name, place and size.
// A byte the screens cannot show as it is, in a name romburn would also
// print and note as it is.
bool printable_name(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

void judge(MediumSystem& system, ImageEntry& entry) {
    if (!printable_name(entry.name)) {
        entry.reason = "its name holds a control byte or a byte outside ASCII: rename it";
        return;
    }
    // romburn's own rules for a name (at most 12 characters).
    if (const CommandSelection named = select_from_command_line({entry.name}); !named.updates) {
        entry.reason = one_line(named.said);
        return;
    }
    if (entry.bytes != image::kImage64K && entry.bytes != image::kImage128K) {
        entry.reason = std::string(kNotImage) + size_reason(entry.bytes);
        return;
    }
    const FileBytes file = system.read_file(entry.directory + "/" + entry.name, static_cast<std::size_t>(entry.bytes));
    if (!file.error.empty() || file.bytes.size() != entry.bytes) {
        char text[64];
        std::snprintf(text, sizeof text, "%zu of %ju bytes read", file.bytes.size(), entry.bytes);
        entry.reason = "cannot be read (" + (file.error.empty() ? std::string() : file.error + ", ") + text + ")";
        return;
    }
    if (const std::string repeated = repeated_byte_reason(file.bytes); !repeated.empty()) {
        entry.reason = std::string(kNotImage) + repeated;
        return;
    }
    if (image::carries_sample_mark(file.bytes)) {
        entry.reason = std::string(kNotImage) +
                       "a sample made by romburn-mkimage, not firmware (the drive's maker has its firmware)";
        return;
    }
    const ImageReading standard = read_image(system, entry, "");
    if (standard.accepted) {
        entry.offered = true;
        entry.version = standard.version;
    } else if (const ImageReading n_layout = read_image(system, entry, "/SMN"); n_layout.accepted) {
        entry.offered = true;
        entry.n_layout_only = true;
        entry.version = n_layout.version;
    } else {
        entry.reason = std::string(kNotImage) + standard.text;
        return;
    }
    entry.warning = rom_size_warning(file.bytes, entry.n_layout_only ? image::Layout::N : image::Layout::Standard);
}

}  // namespace

ImageReading read_image(MediumSystem& system, const ImageEntry& entry, const std::string& option_word) {
    ImageReading reading;
    if (!system.enter_directory(entry.directory)) {
        reading.text = "the folder " + entry.directory + " cannot be entered";
        return reading;
    }
    TextOnlyPlatform text("reading an image");
    NoRunObserver unwatched;
    auto prog = std::make_unique<Romburn>(text, unwatched);
    std::vector<const char*> words{"romburn", entry.name.c_str()};
    if (!option_word.empty()) words.push_back(option_word.c_str());
    const bool named = !prog->command_line(static_cast<int>(words.size()), words.data()).has_value();
    const std::optional<ImageRead> read = named ? prog->read_image() : std::nullopt;
    if (!read) {
        reading.text = one_line(text.said);
        return reading;
    }
    reading.accepted = true;
    reading.text = image::image_report(*read);
    reading.version = image::version_bytes(read->rom_version12, read->rom_version34);
    reading.byte_sum = read->sum_data;
    return reading;
}

std::vector<ImageEntry> find_images(MediumSystem& system) {
    std::vector<ImageEntry> entries;
    for (const ImagePlace& place : system.image_places()) {
        std::vector<ImageEntry> here;
        for (const DirectoryEntry& item : system.list_directory(place.directory)) {
            // The medium's own record of its runs is no image to offer.
            if (!item.regular || ascii_upper(item.name) == kRecordName) continue;
            ImageEntry entry;
            entry.name = item.name;
            entry.directory = place.directory;
            entry.where = place.where;
            entry.bytes = item.bytes;
            // Each put in name order as it comes: less code than a sort.
            const auto later = std::upper_bound(here.begin(), here.end(), entry.name,
                                                [](const std::string& n, const ImageEntry& e) { return n < e.name; });
            here.insert(later, std::move(entry));
        }
        for (ImageEntry& entry : here) {
            judge(system, entry);
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace romburn::medium
