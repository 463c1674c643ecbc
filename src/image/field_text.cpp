/*
 * Turns raw bytes into quoted, escaped text and splits a 16-bit word into its low byte followed by
 * its high byte.
 */
#include "image/field_text.h"

#include <cstdio>

namespace romburn::image {

std::string quoted(std::span<const std::uint8_t> bytes) {
    std::string text = "\"";
    for (const std::uint8_t byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            // Four characters such as \x0A plus the terminating null fill this array exactly.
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

}  // namespace romburn::image
