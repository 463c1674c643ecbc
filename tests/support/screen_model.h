// An 80x25 text screen that takes the bytes the medium writes to the VGA
// console as the Linux console would: printable characters with wrap at the
// right edge, CR, LF (written by the terminal as CR LF), backspace, cursor
// position (CSI row;col H), erase display (CSI 2 J), erase to end of line
// (CSI K), scroll region (CSI top;bottom r, which homes the cursor) and
// save/restore cursor (ESC 7, ESC 8).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace romburn::test {

class ScreenModel {
public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;

    ScreenModel();
    void feed(std::string_view bytes);

    // Row 1 to 25 as text, trailing blanks dropped.
    std::string row(int number) const;
    // The whole screen, one line per row, trailing empty rows dropped.
    std::string text() const;
    // The rows' text (as it stood) each time a line ran past column 80 and
    // the console had to continue it on the next row.
    const std::vector<std::string>& overflows() const { return overflows_; }

private:
    void line_feed();
    void put(char c);
    void csi(std::string_view parameters, char command);

    std::array<std::string, kRows> cells_;
    int row_ = 0;
    int column_ = 0;
    int saved_row_ = 0;
    int saved_column_ = 0;
    int top_ = 0;
    int bottom_ = kRows - 1;
    std::vector<std::string> overflows_;
};

}  // namespace romburn::test
