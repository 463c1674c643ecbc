// A note's text from a printf pattern and its values, as long as it comes
// out: a note may hold a path the user typed, of any length. The core's
// notes and the back ends' share it; it needs nothing but the library.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace romburn {

template <typename... Values>
std::string note_text(const char* pattern, Values... values) {
    const int length = std::snprintf(nullptr, 0, pattern, values...);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

}  // namespace romburn
