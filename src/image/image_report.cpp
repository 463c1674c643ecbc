#include "image/image_report.h"

#include <cstdio>
#include <span>

#include "image/layout.h"

namespace romburn::image {
namespace {

// Field bytes in file order, in double quotes: printable ASCII as it is,
// anything else (and the quote and backslash) as \xNN.
std::string quoted(std::span<const std::uint8_t> bytes) {
    std::string text = "\"";
    for (const std::uint8_t byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
            text += escape;
        }
    }
    return text + "\"";
}

std::array<std::uint8_t, 2> bytes_of(std::uint16_t word) {
    return {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
}

std::string line(const char* format, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

std::string image_report(const ImageRead& read) {
    const bool n_layout = read.layout == image::Layout::N;
    const auto& at = image::offsets_for(read.layout);
    const bool image_128k = read.rom_size == image::kRomSize128K;
    const auto sent = image_128k ? image::kImage128K : image::kImage64K;
    const auto drive = bytes_of(read.drive_name);
    const auto version = image::version_bytes(read.rom_version12, read.rom_version34);
    const auto& words = read.packet;

    std::string report;
    report += line("layout      %s (drive code at 0x%04X, ROM size at 0x%04X, version at 0x%04X)\n",
                   n_layout ? "N" : "standard", static_cast<unsigned>(at.drive_code),
                   static_cast<unsigned>(at.rom_size), static_cast<unsigned>(at.version));
    report += line("drive code  0x%04X ", static_cast<unsigned>(read.drive_name)) + quoted(drive) + "\n";
    report += line("ROM size    0x%04X: %lu bytes summed, %lu bytes loaded and sent (%s image)\n",
                   static_cast<unsigned>(read.rom_size), static_cast<unsigned long>(read.sum_amount),
                   static_cast<unsigned long>(sent), image_128k ? "128 KB" : "64 KB");
    report += line("byte sum    0x%04X\n", static_cast<unsigned>(read.sum_data));
    report += "version     " + quoted(version) + "\n";
    report += line("packet      0x%04X 0x%04X 0x%04X 0x%04X 0x%04X 0x%04X\n", static_cast<unsigned>(words[0]),
                   static_cast<unsigned>(words[1]), static_cast<unsigned>(words[2]), static_cast<unsigned>(words[3]),
                   static_cast<unsigned>(words[4]), static_cast<unsigned>(words[5]));
    return report;
}

}  // namespace romburn::image
