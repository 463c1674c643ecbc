/*
 * Parses by shrinking a string_view from the front, so no text is copied and the caller's own view
 * stays as it was. Both readers rely on take_unsigned, which consumes blanks, sign and digits. One
 * then compares the word left behind it; the other strips its label first and returns the figure.
 */
#include "medium/proc_lines.h"

#include <limits>

namespace romburn::medium {
namespace {

constexpr std::string_view kMemTotal = "MemTotal:";
constexpr std::uint64_t kDecimalBase = 10;

// Space, tab, line feed, vertical tab, form feed, carriage return.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_blanks(std::string_view& text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
}

// An unsigned decimal number at the start of `text` (after blanks and an
// optional sign), consumed from it; nullopt when no digit follows.
std::optional<std::uint64_t> take_unsigned(std::string_view& text) {
    skip_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !is_digit(text.front())) return std::nullopt;
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    bool beyond = false;
    while (!text.empty() && is_digit(text.front())) {
        const auto digit = static_cast<std::uint64_t>(text.front() - '0');
        // Tested before multiplying, because the product itself would wrap: after
        // 1844674407370955161 a digit 5 still fits, a 6 does not. Once set, the flag stays and the
        // remaining digits are only consumed.
        if (value > (kLargest - digit) / kDecimalBase) beyond = true;
        if (!beyond) value = value * kDecimalBase + digit;
        text.remove_prefix(1);
    }
    // An overflow wins over the sign, so a minus has no effect here; otherwise "-1" gives
    // 18446744073709551615.
    if (beyond) return kLargest;
    return negative ? 0 - value : value;
}

}  // namespace

bool names_device(std::string_view line, std::string_view name) {
    if (!take_unsigned(line)) return false;
    skip_blanks(line);
    std::size_t length = 0;
    while (length < line.size() && !is_blank(line[length])) ++length;
    // The whole word must match: "2 fd0" does not name "fd".
    return length > 0 && line.substr(0, length) == name;
}

std::optional<std::uint64_t> mem_total_kb(std::string_view line) {
    if (line.substr(0, kMemTotal.size()) != kMemTotal) return std::nullopt;
    line.remove_prefix(kMemTotal.size());
    return take_unsigned(line);
}

}  // namespace romburn::medium
