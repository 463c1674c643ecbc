// The program's 19-line usage screen, as the operator must see it, and the
// note on standard error that follows it. Their one copy is the QEMU guest
// check's expected output of "/?", tests/qemu/expected/help.txt (the screen,
// then the note with the program's name), which the build turns into the
// text below.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "usage_screen_text.h"

namespace romburn::test {

inline constexpr std::size_t kUsageScreenLines = 19;

// The guest's text of "/?" up to the end of the screen's last line.
inline constexpr std::size_t usage_screen_length() {
    const std::string_view text = kUsageScreenText;
    std::size_t end = 0;
    for (std::size_t line = 0; line < kUsageScreenLines && end != std::string_view::npos; ++line) {
        end = text.find('\n', end);
        if (end != std::string_view::npos) ++end;
    }
    return end == std::string_view::npos ? text.size() : end;
}

inline std::string usage_screen() { return std::string(kUsageScreenText, usage_screen_length()); }

// The line on standard error after the usage screen (without the program's
// name): the facts of a Linux run that the screen cannot give.
inline std::string usage_note() {
    constexpr std::string_view kName = "romburn: ";
    std::string_view note = std::string_view(kUsageScreenText).substr(usage_screen_length());
    if (note.substr(0, kName.size()) == kName) note.remove_prefix(kName.size());
    return std::string(note);
}
inline const std::string kUsageNote = usage_note();

}  // namespace romburn::test
