/*
 * Turns console bytes into a grid of text rows that tests can read back. feed() parses the bytes,
 * moves the cursor, sends printable characters to put() and CSI sequences to csi(); wraps and
 * newlines both go through line_feed(). Cursor, margins and saved position are zero-based and last
 * between calls. A half-read escape sequence does not, so each one must lie whole within one call.
 */
#include "support/screen_model.h"

#include <algorithm>
#include <cstdlib>

namespace romburn::test {
namespace {

// The list has at least one entry, so csi() can read n[0] unchecked: "" gives {0}, "5;20" gives
// {5, 20} and ";3" gives {0, 3}.
std::vector<int> numbers(std::string_view parameters) {
    std::vector<int> values;
    std::string current;
    for (const char c : parameters) {
        if (c == ';') {
            values.push_back(current.empty() ? 0 : std::atoi(current.c_str()));
            current.clear();
        } else {
            current += c;
        }
    }
    values.push_back(current.empty() ? 0 : std::atoi(current.c_str()));
    return values;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

ScreenModel::ScreenModel() { cells_.fill(std::string(kColumns, ' ')); }

void ScreenModel::line_feed() {
    // Scrolling happens at the bottom margin alone: with margins 4 and 19, rows 5 to 19 move up
    // one and row 19 is blanked. Elsewhere the cursor steps down and stops at row 24.
    if (row_ == bottom_) {
        for (int r = top_; r < bottom_; ++r)
            cells_[static_cast<std::size_t>(r)] = cells_[static_cast<std::size_t>(r) + 1];
        cells_[static_cast<std::size_t>(bottom_)] = std::string(kColumns, ' ');
    } else if (row_ < kRows - 1) {
        ++row_;
    }
}

void ScreenModel::put(char c) {
    // The wrap waits for the next character: 80 characters leave column_ at 80 and the 81st wraps,
    // so a full line followed by CR or LF is no overflow. The row is saved before line_feed(),
    // which may scroll it away.
    if (column_ == kColumns) {
        overflows_.push_back(trimmed(cells_[static_cast<std::size_t>(row_)]));
        column_ = 0;
        line_feed();
    }
    cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = c;
    ++column_;
}

void ScreenModel::csi(std::string_view parameters, char command) {
    const std::vector<int> n = numbers(parameters);
    switch (command) {
    case 'H':
        row_ = std::max(1, n[0]) - 1;
        column_ = (n.size() > 1 ? std::max(1, n[1]) : 1) - 1;
        break;
    case 'J':
        if (n[0] == 2) cells_.fill(std::string(kColumns, ' '));
        break;
    case 'K':
        for (int c = std::min(column_, kColumns); c < kColumns; ++c)
            cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(c)] = ' ';
        break;
    case 'r':
        // One-based margins become zero-based and inclusive: "5;20" gives 4 and 19. A missing or
        // zero value selects the screen's own edge.
        top_ = n[0] == 0 ? 0 : n[0] - 1;
        bottom_ = n.size() > 1 && n[1] != 0 ? n[1] - 1 : kRows - 1;
        row_ = 0;
        column_ = 0;
        break;
    default:
        break;
    }
}

void ScreenModel::feed(std::string_view bytes) {
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        if (c == '\x1b' && k + 1 < bytes.size()) {
            const char next = bytes[++k];
            if (next == '7') {
                saved_row_ = row_;
                saved_column_ = column_;
            } else if (next == '8') {
                row_ = saved_row_;
                column_ = saved_column_;
            } else if (next == '[') {
                std::size_t end = k + 1;
                while (end < bytes.size() &&
                       !((bytes[end] >= 'A' && bytes[end] <= 'Z') || (bytes[end] >= 'a' && bytes[end] <= 'z')))
                    ++end;
                if (end < bytes.size()) csi(bytes.substr(k + 1, end - k - 1), bytes[end]);
                k = end;
            }
        } else if (c == '\n') {
            column_ = 0;
            line_feed();
        } else if (c == '\r') {
            column_ = 0;
        } else if (c == '\b') {
            if (column_ > 0) --column_;
        } else if (c >= 0x20 && c < 0x7F) {
            put(c);
        }
    }
}

std::string ScreenModel::row(int number) const { return trimmed(cells_[static_cast<std::size_t>(number - 1)]); }

std::string ScreenModel::text() const {
    std::vector<std::string> rows;
    for (int r = 1; r <= kRows; ++r) rows.push_back(row(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    return all;
}

}  // namespace romburn::test
