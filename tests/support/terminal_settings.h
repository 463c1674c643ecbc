// Terminal settings compared as a program must give them back: the four
// mode words and every control character.
#pragma once

#include <termios.h>

#include <cstring>

namespace romburn::test {

inline bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace romburn::test
