// Text for the 80x25 screen: every line at most 80 columns, long lines
// broken between words (never inside one), continuation lines indented.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace romburn::medium {

inline constexpr std::size_t kScreenColumns = 80;
inline constexpr std::size_t kScreenRows = 25;

// Breaks each line of `text` (lines end with '\n') at blanks so that no line
// is longer than `columns`; a continuation line starts with `indent` blanks.
// A word longer than a whole line is cut only then. The result ends with a
// line break when `text` does.
std::string wrap(std::string_view text, std::size_t indent = 0, std::size_t columns = kScreenColumns);

// Text from outside (a file name on the floppy, a line of the medium's own
// files) as the screen may show it: every byte outside printable ASCII as
// \xHH, so that none of them moves the cursor or clears the screen.
std::string printable(std::string_view text);

// The leading blanks of a line, plus `extra`: the indent for its continuation.
std::size_t hanging_indent(std::string_view line, std::size_t extra);

}  // namespace romburn::medium
