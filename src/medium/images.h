// The firmware images the medium offers: every plain file in the image
// places that has an image's size (64 KB or 128 KB), is not one byte
// repeated, is not a sample, and that romburn's name rules and image steps
// accept, judged exactly as romburn-info judges it (the updater's own steps
// on a platform without ports). Every other file is listed with the reason.
#pragma once

#include <array>
#include <cstdint>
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
    // An offered image's version, as romburn reads it in its layout.
    std::array<std::uint8_t, 4> version{};
    // Why it is not offered, in a few words: "not an image: all zeros",
    // "not an image: " and romburn's own message, "cannot be read: ...".
    std::string reason;
    // A line shown under an offered image that romburn takes but that looks
    // wrong (its ROM size word is neither 64 KB's nor 128 KB's).
    std::string warning;
};

// What romburn reads from one image for one option word.
struct ImageReading {
    bool accepted = false;
    // romburn-info's report when accepted; romburn's message otherwise.
    std::string text;
    std::array<std::uint8_t, 4> version{};
    std::uint16_t byte_sum = 0;
};

// Every regular file of every place, in the order of the places and by name
// within each.
std::vector<ImageEntry> find_images(MediumSystem& system);

// Reads `entry` as romburn would with `option_word` (empty: none).
ImageReading read_image(MediumSystem& system, const ImageEntry& entry, const std::string& option_word);

}  // namespace romburn::medium
