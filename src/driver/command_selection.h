// What a command line selects, read once by the updater's own command-line
// rules: the image file name, the option word as read, the drive position
// (channel and device) and the image layout. The boot medium takes what it
// shows, probes and runs from this one reading.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "image/layout.h"

namespace romburn {

// The image, the option word, the position and the layout that a command
// line the updater accepted selects (Romburn::selection()).
struct Selection {
    // The image file name as the updater opens it.
    std::string image;
    // The option word upper-cased, as read; empty when no option was read
    // (none given, or more than one word after the name).
    std::string option;
    // The position driven, an index into kDrivePositions.
    std::size_t position = 0;
    image::Layout layout = image::Layout::Standard;
};

struct CommandSelection : Selection {
    // False when the command line ends the run before the update (the usage
    // screen, " Error", a name or option word that does not fit).
    bool updates = false;
    // Everything the command-line step said: its console text and its notes.
    std::string said;
};

// `arguments` are the words after the program's name.
CommandSelection select_from_command_line(const std::vector<std::string>& arguments);

}  // namespace romburn
