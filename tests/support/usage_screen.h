// The program's 19-line usage screen, as the operator must see it.
#pragma once

#include <string>

namespace romburn::test {

// The usage screen, line by line: the number of leading blanks, then the text.
inline std::string usage_screen() {
    struct Line {
        int blanks;
        const char* text;
    };
    const Line lines[] = {
        {0, ""},
        {15, "ROMBURN program option"},
        {0, ""},
        {4, "FORMAT  C:>ROMBURN  file_name.bin [option]"},
        {0, ""},
        {6, "option : /PM    Primary   & Master drive"},
        {15, "/PS    Primary   & Slave drive"},
        {15, "/SS    Secondary & Slave drive"},
        {15, "/**N   +drive name(QX-728K:NEC IC)"},
        {13, "default  Secondary     master drive"},
        {6, "ROMBURN  /?   will show how to use ROMBURN.EXE ."},
        {0, ""},
        {0, "CAUTION;"},
        {8, "The file_name.bin must be in the same directory of ROMBURN.EXE ."},
        {0, ""},
        {8, "If you use /PM or /PS options, you must not put ROMBURN.EXE &"},
        {8, "binary file at the same attribute port as Primary port which"},
        {8, "is usually system HDD. So that you shoud put ROMBURN.EXE &"},
        {8, "binary file drive (A:floppy drive or RAM Disk drive)."},
    };
    std::string screen;
    for (const auto& line : lines) screen += std::string(static_cast<std::size_t>(line.blanks), ' ') + line.text + "\n";
    return screen;
}

// The line on standard error after the usage screen (without the program's
// name): the facts of a Linux run that the screen cannot give.
inline const std::string kUsageNote =
    "on Linux the image file is looked up in the current folder; the manual page is romburn(1), and --version "
    "prints the version.\n";

}  // namespace romburn::test
