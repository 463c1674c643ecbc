// The program's 19-line usage screen, as the operator must see it. Its one
// copy is the QEMU guest check's expected output,
// tests/qemu/expected/help.txt, which the build turns into the text below.
#pragma once

#include <string>

#include "usage_screen_text.h"

namespace romburn::test {

inline std::string usage_screen() { return kUsageScreenText; }

}  // namespace romburn::test
