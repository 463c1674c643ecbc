// The unattended medium's line: the words for romburn that romburn-bootimage
// wrote into the medium's /auto. It is taken only when it is exactly an
// image the medium offers, optionally followed by one position word (/PM,
// /PS, /SM, /SS, each optionally with N, any case), on one line of at most
// kMaxAutoLineChars; anything else is refused before a port is touched.
// romburn-bootimage checks the same rules before it writes a medium.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_selection.h"
#include "medium/images.h"

namespace romburn::medium {

// The longest line taken: one row of the screen.
inline constexpr std::size_t kMaxAutoLineChars = 80;

struct AutoLine {
    // Empty when the line is taken; otherwise why not, in a sentence.
    std::string refusal;
    // The words romburn runs with, and what they select, read once by
    // romburn's own command-line rules.
    std::vector<std::string> words;
    CommandSelection selection;
    // The image the first word names.
    const ImageEntry* image = nullptr;
};

// `text` is the /auto file as it stands; `images` what the medium found.
AutoLine read_auto_line(std::string_view text, const std::vector<ImageEntry>& images, MediumSystem& system);

}  // namespace romburn::medium
