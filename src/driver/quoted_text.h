// Text from outside (a console line, a path or an option word typed on the
// command line, a trace line) shown on one line between double quotes, with
// backslash escapes for the quote, the backslash, line breaks, tabs and
// every other control or non-ASCII byte (\xHH): no byte of it can move the
// terminal's cursor or clear its screen. The trace's comments, the replay's
// messages and the core's notes share it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace romburn {

inline constexpr char kQuotedHexDigits[] = "0123456789abcdef";

// The length of one byte of text once quoted: 1, 2 (\n) or 4 (\xHH).
inline std::size_t quoted_length(char c) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
    case '"':
    case '\\':
    case '\n':
    case '\r':
    case '\t':
        return 2;
    default:
        return byte < 0x20 || byte >= 0x7F ? 4 : 1;
    }
}

// Appends `text` between double quotes, escaped.
inline void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (quoted_length(c) == 4) {
                const auto byte = static_cast<unsigned char>(c);
                out += "\\x";
                out += kQuotedHexDigits[byte >> 4];
                out += kQuotedHexDigits[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// `text` quoted, as a string of its own.
inline std::string quoted(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

// `text` as it is when it holds only printable ASCII, otherwise quoted: a
// path inside a sentence stays readable, and no byte of it reaches the
// terminal raw.
inline std::string printable(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) return quoted(text);
    }
    return std::string(text);
}

}  // namespace romburn
