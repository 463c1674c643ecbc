// Case of the ASCII letters only, as DOS's _strupr changes it: the letters
// a to z become A to Z (or back), and every other byte stays as it is, so
// the result never depends on a locale.
#pragma once

#include <string>
#include <string_view>

namespace romburn {

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Upper-cases a zero-terminated text in place.
inline void ascii_upper_in_place(char* text) {
    for (; *text != '\0'; ++text) *text = ascii_upper(*text);
}

inline std::string ascii_upper(std::string_view text) {
    std::string word(text);
    for (char& c : word) c = ascii_upper(c);
    return word;
}

inline std::string ascii_lower(std::string_view text) {
    std::string word(text);
    for (char& c : word) c = ascii_lower(c);
    return word;
}

}  // namespace romburn
