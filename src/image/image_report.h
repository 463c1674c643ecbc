// A firmware image read as the updater reads it, with no drive: the
// updater's own image steps on a Romburn whose platform has no ports, and
// the report made from the run state they leave behind (romburn-info's
// output, the boot medium's image screen).
#pragma once

#include <string>

#include "driver/romburn.h"

namespace romburn::image {

// Runs the image steps in the updater's order: open, drive code, ROM size,
// byte sum, version, load, close. True when every check passed; otherwise
// the updater's own messages have gone to the platform's console.
bool read_image_as_updater(Romburn& prog);

// The report of an image that passed: layout, drive code, ROM size word and
// the bytes it means, byte sum, version and the flash-write packet words.
std::string image_report(const Romburn& prog);

}  // namespace romburn::image
