// The boot medium's screens as the tests expect them, on the simulated PC
// of sim::SimSetup's default (an ATA disk at primary master, the drive at
// secondary master) with one image folder: the text of the serial console,
// which carries the same words as the screen outside a run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/romburn.h"
#include "image/layout.h"
#include "image_builder.h"
#include "sim/sim_platform.h"
#include "support/image_dir.h"
#include "support/medium_fake.h"

namespace romburn::test {

inline const std::string kClear = "\x1b[H\x1b[2J";

// The banner carries the project's version (ROMBURN_VERSION, from the build).
inline const std::string kMediumBanner = std::string("ROMBURN ") + ROMBURN_VERSION +
                                         " boot medium: it updates the firmware of an ATAPI CD-ROM drive.\n"
                                         "It runs from memory and reads or changes nothing on this PC's disks.\n\n";

// The interactive medium's first screen, shown while it probes the positions
// and reads the floppy.
inline const std::string kLookingScreen =
    kClear + kMediumBanner + "Looking for the drives and the firmware images: a few seconds.\n";

// The four positions of the default simulated PC, the drive reporting `revision`.
inline std::string default_positions(const std::string& revision) {
    return "What answers at the four IDE positions:\n"
           "  1  /PM  primary master    a disk (not a CD-ROM drive)\n"
           "  2  /PS  primary slave     nothing\n"
           "  3  /SM  secondary master  ATAPI drive ROMBURN SIM CD-ROM QX728, version " +
           revision +
           "\n"
           "  4  /SS  secondary slave   nothing\n";
}

// The standing warning and the run's first lines on the serial console.
inline const std::string kRunStart = kClear + "romburn: do not switch off or press a key until the result is shown\n";

// What the medium says of the drive at secondary master (the default
// simulated PC's, reporting `now`) and of QX200.BIN (64 KB, version 2.00)
// before the fields.
inline std::string sm_drive_lines(const std::string& now, const std::string& where) {
    return "\nThe drive at secondary master (/SM): ROMBURN SIM CD-ROM QX728\n"
           "  version  " +
           now +
           " now, 2.00 after the update\n"
           "  image    QX200.BIN " +
           where +
           ", 64 KB\n"
           "  time     usually under a minute: the drive writes its flash, then restarts\n";
}

// The fields of QX200.BIN (64 KB, standard layout, version 2.00, the
// sample body) as romburn reads them with `word`.
inline std::string qx200_screen(const std::string& word) {
    return "\nQX200.BIN as romburn reads it with " + word +
           ":\n"
           "  layout      standard (drive code at 0xFFCC, ROM size at 0xFFC6, version at\n"
           "              0xFFC8)\n"
           "  drive code  0x5851 \"QX\"\n"
           "  ROM size    0x4000: 65536 bytes summed, 65536 bytes loaded and sent (64 KB\n"
           "              image)\n"
           "  byte sum    0xAAAD\n"
           "  version     \"2.00\"\n"
           "  packet      0x00C7 0x5851 0x4000 0xAAAD 0x2E32 0x3030\n";
}

// A 64 KB sample image in the standard layout with this version.
inline std::vector<std::uint8_t> sample_image(const char (&version)[5],
                                              image::Layout layout = image::Layout::Standard) {
    image::ImageFields fields;
    fields.version = {static_cast<std::uint8_t>(version[0]), static_cast<std::uint8_t>(version[1]),
                      static_cast<std::uint8_t>(version[2]), static_cast<std::uint8_t>(version[3])};
    return tools::build_image(65536, layout, fields);
}

// A 64 KB image in the N layout whose standard ROM size field asks for
// 128 KB: romburn takes it in the N layout only.
inline std::vector<std::uint8_t> n_layout_only_image(const char (&version)[5]) {
    std::vector<std::uint8_t> image = sample_image(version, image::Layout::N);
    image[image::kStdOffsets.rom_size] = 0x00;
    image[image::kStdOffsets.rom_size + 1] = 0x80;
    return image;
}

// romburn's own transcript of the same run on a fresh simulated PC, in the
// current directory: `image`, then `option` unless it is nullptr.
inline std::string reference_transcript(sim::SimSetup setup, const char* option, const char* image = "QX200.BIN") {
    sim::SimPlatform platform(std::move(setup));
    auto prog = std::make_unique<Romburn>(platform, platform);
    std::vector<const char*> argv{"romburn", image};
    if (option != nullptr) argv.push_back(option);
    prog->run(static_cast<int>(argv.size()), argv.data());
    return platform.console();
}

// The lines of romburn's run on the serial console that are not its notes
// (every line the medium or the back end adds begins with "romburn: ").
inline std::string without_notes(const std::string& text) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, next - at);
        if (line.rfind("romburn: ", 0) != 0) kept += line;
        at = next;
    }
    return kept;
}

}  // namespace romburn::test
