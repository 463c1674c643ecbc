// The firmware images the medium offers: every plain file in the image
// places that romburn's name rules and image steps accept, judged exactly as
// romburn-info judges it (the updater's own steps on a platform without
// ports). The others are listed with romburn's reason.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "medium/medium_system.h"

namespace romburn::medium {

struct ImageEntry {
    std::string name;
    std::string directory;
    std::string where;  // "on the floppy"
    std::uintmax_t bytes = 0;
    // romburn accepts it in the standard layout, or in the N layout only.
    bool offered = false;
    bool n_layout_only = false;
    // romburn's own message when it refuses the file, without a line break.
    std::string reason;
};

// What romburn reads from one image for one option word.
struct ImageReading {
    bool accepted = false;
    // romburn-info's report when accepted; romburn's message otherwise.
    std::string text;
    std::array<std::uint8_t, 4> version{};
};

// Every regular file of every place, in the order of the places and by name
// within each.
std::vector<ImageEntry> find_images(MediumSystem& system);

// Reads `entry` as romburn would with `option_word` (empty: none).
ImageReading read_image(MediumSystem& system, const ImageEntry& entry, const std::string& option_word);

}  // namespace romburn::medium
