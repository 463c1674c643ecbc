// romburn-mkimage: writes a sample flash ROM image with chosen identification
// fields, for demos, dry runs and tests.
//
//   romburn-mkimage OUT [--size BYTES] [--layout std|N] [--drive XY]
//                       [--rom-size WORD] [--version ABCD] [--seed N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "image_builder.h"

namespace {

int usage() {
    std::fputs("usage: romburn-mkimage OUT [--size BYTES] [--layout std|N] [--drive XY]\n"
               "                       [--rom-size WORD] [--version ABCD] [--seed N]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace romburn::tools;
    using romburn::image::ImageFields;
    using romburn::image::Layout;
    if (argc < 2) return usage();
    std::string out = argv[1];
    std::size_t size = 65536;
    Layout layout = Layout::Standard;
    ImageFields fields;
    bool rom_size_given = false;
    std::uint32_t seed = 1;
    try {
        for (int k = 2; k < argc; ++k) {
            const std::string option = argv[k];
            if (k + 1 >= argc) return usage();
            const std::string value = argv[++k];
            if (option == "--size") {
                size = std::stoul(value, nullptr, 0);
            } else if (option == "--layout") {
                if (value == "N" || value == "n") layout = Layout::N;
                else if (value != "std") return usage();
            } else if (option == "--drive") {
                if (value.size() != 2) return usage();
                fields.drive_code = {static_cast<std::uint8_t>(value[0]), static_cast<std::uint8_t>(value[1])};
            } else if (option == "--rom-size") {
                const unsigned long word = std::stoul(value, nullptr, 0);
                if (word > 0xFFFF) return usage();
                fields.rom_size = {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
                rom_size_given = true;
            } else if (option == "--version") {
                if (value.size() != 4) return usage();
                for (std::size_t b = 0; b < 4; ++b) fields.version[b] = static_cast<std::uint8_t>(value[b]);
            } else if (option == "--seed") {
                seed = static_cast<std::uint32_t>(std::stoul(value, nullptr, 0));
            } else {
                return usage();
            }
        }
        if (!rom_size_given) {
            // The ROM size word counts units of 4 bytes.
            const auto word = static_cast<std::uint32_t>(size / 4);
            fields.rom_size = {0x00, static_cast<std::uint8_t>((word >> 8) & 0xFF)};
        }
        write_file(out, build_image(size, layout, fields, seed));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "romburn-mkimage: %s\n", error.what());
        return 1;
    }
    return 0;
}
