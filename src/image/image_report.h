// The report of a firmware image read as the updater reads it, with no
// drive (Romburn::read_image() on a platform without ports): romburn-info's
// output, the boot medium's image screen.
#pragma once

#include <string>

#include "driver/romburn.h"

namespace romburn::image {

// The report of an image that passed: layout, drive code, ROM size word and
// the bytes it means, byte sum, version and the flash-write packet words.
std::string image_report(const ImageRead& read);

}  // namespace romburn::image
