// The medium's reading of /proc/devices and /proc/meminfo lines: the
// kernel's own lines, and every other text read as the C library's scanf
// reads "%u %31s" and "MemTotal: %lu kB" (each case is checked against this
// machine's sscanf too).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "medium/proc_lines.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

using test::PrintTo;

// Runs medium::names_device and medium::mem_total_kb over two tables of lines. Each test reads the
// same line twice, first with the medium's function and then with this machine's sscanf, and holds
// both readings to the table's one expected value. A failure without the sscanf message therefore
// points at the medium's reading, and one with it at the table or the C library. The device half
// only asks whether the line names "fd"; the memory half also compares the figure.
struct DeviceCase {
    const char* name;
    const char* line;
    bool floppy;  // the line names the block device "fd"
};

class ProcDevicesLine : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(ProcDevicesLine, NamesTheDeviceAfterItsMajorNumber) {
    const DeviceCase& c = GetParam();
    EXPECT_EQ(medium::names_device(c.line, "fd"), c.floppy);
    unsigned major = 0;
    // Room for the 31 bytes that %31s may store and the closing NUL; a wider field in the format
    // needs a larger array.
    char word[32] = {};
    // Both conversions must succeed before the word is compared: "  2\n" gives 1 and an empty line
    // gives EOF, so neither gets as far as strcmp.
    const bool scanned = std::sscanf(c.line, "%u %31s", &major, word) == 2 && std::strcmp(word, "fd") == 0;
    EXPECT_EQ(scanned, c.floppy) << "this machine's sscanf reads it otherwise";
}

// %u takes blanks, a sign and digits and stops at the first other byte, so "2fd" still splits into
// 2 and "fd", while "+ 2 fd" fails because no digit follows the sign. The number's value is not
// compared, only that one was read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcDevicesLine,
    ::testing::Values(DeviceCase{"KernelLine", "  2 fd\n", true}, DeviceCase{"ThreeDigitMajor", "259 fd\n", true},
                      DeviceCase{"NoLineBreak", "2 fd", true}, DeviceCase{"TabsAndCarriageReturn", "\t2\tfd\r\n", true},
                      DeviceCase{"NameRightAfterTheDigits", "2fd\n", true}, DeviceCase{"PlusSign", "+2 fd\n", true},
                      DeviceCase{"MinusSign", "-2 fd\n", true},
                      DeviceCase{"BeyondAnyNumber", "99999999999999999999999 fd\n", true},
                      DeviceCase{"WordGoesOn", "2 fd0\n", false}, DeviceCase{"LongerWord", "2 floppy\n", false},
                      DeviceCase{"OtherDevice", "  8 sd\n", false}, DeviceCase{"CaseCounts", "2 FD\n", false},
                      DeviceCase{"NoNumber", "fd\n", false}, DeviceCase{"SignAlone", "+ 2 fd\n", false},
                      DeviceCase{"Heading", "Block devices:\n", false}, DeviceCase{"NumberAlone", "  2\n", false},
                      DeviceCase{"Empty", "", false}, DeviceCase{"NameThenMore", "2 fd extra\n", true},
                      DeviceCase{"WordOfThirtyTwoBytes", "2 fdxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n", false}),
    test::CaseName());

struct MemTotalCase {
    const char* name;
    const char* line;
    // Empty when the line gives no figure, which is not the same as a figure of 0.
    std::optional<std::uint64_t> kb;
};

class ProcMeminfoLine : public ::testing::TestWithParam<MemTotalCase> {};

TEST_P(ProcMeminfoLine, GivesMemTotalsFigure) {
    const MemTotalCase& c = GetParam();
    EXPECT_EQ(medium::mem_total_kb(c.line), c.kb);
    unsigned long kb = 0;
    // The count is settled once %lu has stored its figure, so " kB" after it decides nothing:
    // "4468 MB" and a missing unit both return 1.
    const bool scanned = std::sscanf(c.line, "MemTotal: %lu kB", &kb) == 1;
    // Must stop the test on a mismatch, since the comparison below dereferences c.kb whenever
    // sscanf found a figure.
    ASSERT_EQ(scanned, c.kb.has_value()) << "this machine's sscanf reads it otherwise";
    if (scanned) {
        // The cast brings the expected value to this machine's unsigned long, so UINT64_MAX
        // becomes its largest value where that type has 32 bits.
        EXPECT_EQ(kb, static_cast<unsigned long>(*c.kb)) << "this machine's sscanf reads it otherwise";
    }
}

// "-1" is negated as an unsigned number and gives the largest value; one above the largest,
// 18446744073709551616, stays at the largest instead of wrapping to 0. A blank before "MemTotal:"
// fails because the format starts with a letter, which skips no blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcMeminfoLine,
    ::testing::Values(MemTotalCase{"KernelLine", "MemTotal:          14620 kB\n", 14620},
                      MemTotalCase{"NoBlank", "MemTotal:4468 kB\n", 4468},
                      MemTotalCase{"NoUnit", "MemTotal: 4468\n", 4468},
                      MemTotalCase{"OtherUnit", "MemTotal: 4468 MB\n", 4468},
                      MemTotalCase{"TabAndLineBreakFirst", "MemTotal:\t\n 7 kB\n", 7},
                      MemTotalCase{"Zero", "MemTotal: 0 kB\n", 0}, MemTotalCase{"PlusSign", "MemTotal: +12 kB\n", 12},
                      MemTotalCase{"MinusSignWraps", "MemTotal: -1 kB\n", UINT64_MAX},
                      MemTotalCase{"Largest", "MemTotal: 18446744073709551615 kB\n", UINT64_MAX},
                      MemTotalCase{"BeyondTheLargest", "MemTotal: 18446744073709551616 kB\n", UINT64_MAX},
                      MemTotalCase{"FarBeyond", "MemTotal: 99999999999999999999999 kB\n", UINT64_MAX},
                      MemTotalCase{"DigitsEndAtALetter", "MemTotal: 12x kB\n", 12},
                      MemTotalCase{"OtherLine", "MemFree:   1000 kB\n", std::nullopt},
                      MemTotalCase{"BlankBeforeTheName", " MemTotal: 1000 kB\n", std::nullopt},
                      MemTotalCase{"CaseCounts", "memtotal: 1000 kB\n", std::nullopt},
                      MemTotalCase{"NoColon", "MemTotal 1000 kB\n", std::nullopt},
                      MemTotalCase{"NoFigure", "MemTotal: kB\n", std::nullopt},
                      MemTotalCase{"SignAlone", "MemTotal: - 5 kB\n", std::nullopt},
                      MemTotalCase{"NameAlone", "MemTotal:", std::nullopt}, MemTotalCase{"Empty", "", std::nullopt}),
    test::CaseName());

}  // namespace
}  // namespace romburn::test
