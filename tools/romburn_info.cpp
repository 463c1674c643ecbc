// romburn-info: what a firmware image holds, read exactly as the updater
// reads it, for a technician deciding whether an image fits a drive.
//
//   romburn-info IMAGE [option]
//
// The option word is the updater's own; only its N counts here (the N
// layout). The image goes through the updater's own image steps on a
// platform without ports, so the fields, the byte sum, the ROM-size rule and
// every message are the updater's. A file that carries romburn-mkimage's
// sample mark gets one more line, "sample image: ...", after the report or
// after the updater's message: the mark is no image check (romburn-sim takes
// a sample), but romburn on real ports and the boot medium refuse it. Exit
// status: 0 for an image that passes every image check, 1 for one that
// fails a check (with the updater's message), 2 for a command line that
// names no image or more than one option word.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/standard_descriptors.h"
#include "driver/romburn.h"
#include "image/sample_mark.h"
#include "image/image_report.h"
#include "no_ports/console_only_platform.h"
#include "cli/program_info.h"

namespace {

constexpr int kExitCheckFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = "usage: romburn-info IMAGE [option]\n";

constexpr const char* kSampleLine =
    "sample image: made by romburn-mkimage, not firmware for any drive; romburn on real ports and the boot medium "
    "refuse it\n";

constexpr const char* kHelp =
    "       romburn-info --help | -h | --version\n"
    "\n"
    "Reads the firmware image IMAGE as the updater (romburn) would with the same\n"
    "option word, and prints its layout, drive code, ROM size word and the bytes\n"
    "it means, byte sum, version and the six words of the flash-write packet.\n"
    "It touches no port. The option's N selects the N layout (for example /SSN).\n"
    "\n"
    "The updater opens its image by a name of at most 12 characters in the\n"
    "current directory; romburn-info enters IMAGE's directory and reads the\n"
    "name there in the same way.\n"
    "\n"
    "A file that romburn-mkimage made carries its sample mark; the output then\n"
    "ends with a line starting \"sample image:\", whether or not the image\n"
    "passes. The mark is no image check (romburn-sim takes a sample), but\n"
    "romburn on real ports and the boot medium refuse it.\n"
    "\n"
    "Exit status: 0 the image passes every image check; 1 it fails one, and the\n"
    "updater's own message for it is printed; 2 no image named, or more than one\n"
    "option word.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace romburn;
    if (const int error = open_closed_standard_descriptors()) {
        std::fprintf(stderr, "romburn-info: cannot open /dev/null for a closed standard descriptor: %s\n",
                     std::strerror(error));
        return kExitUsage;
    }
    if (const auto request = program_request(argc, argv)) {
        if (*request == ProgramRequest::Help) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
        } else {
            std::fputs(version_line("romburn-info").c_str(), stdout);
        }
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::fputs("romburn-info: name one image and at most one option word; see romburn-info --help\n", stderr);
        return kExitUsage;
    }

    // The updater reads its image by a short name in the current directory.
    const std::filesystem::path image = argv[1];
    const std::string name = image.filename().string();
    if (image.has_parent_path() && ::chdir(image.parent_path().c_str()) != 0) {
        std::fprintf(stderr, "romburn-info: cannot enter %s: %s\n", image.parent_path().c_str(), std::strerror(errno));
        return kExitCheckFailed;
    }

    ConsoleOnlyPlatform console("romburn-info");
    NoRunObserver unwatched;
    Romburn prog(console, unwatched);
    std::vector<const char*> words{"romburn-info", name.c_str()};
    if (argc == 3) words.push_back(argv[2]);
    // The updater's refusals of a name or option word that does not fit.
    if (prog.command_line(static_cast<int>(words.size()), words.data())) return kExitCheckFailed;
    const std::optional<ImageRead> read = prog.read_image();
    if (read) console.write(image::image_report(*read));
    // The mark belongs to the file, whatever layout it is read in and
    // whether or not it passes: it sits in the body, which no image check
    // reads.
    if (image::file_is_sample(name.c_str())) console.write(kSampleLine);
    return read ? 0 : kExitCheckFailed;
}
