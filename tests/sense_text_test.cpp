// The drive's sense data in words: sense key, additional sense code and
// qualifier as libsgutils2 names them, in fixed and descriptor format, and
// what is said of sense data that is empty, not sense data, or cut short.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sense/sense_text.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

using test::PrintTo;

// Fixed-format sense data, 18 bytes: response code, sense key, additional
// length 10, ASC and ASCQ.
std::vector<std::uint8_t> fixed(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, std::uint8_t code = 0x70) {
    return {code, 0x00, key, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, asc, ascq, 0x00, 0x00, 0x00, 0x00};
}

struct SenseCase {
    const char* name;
    std::vector<std::uint8_t> sense;
    std::string text;
};

class SenseText : public ::testing::TestWithParam<SenseCase> {};

TEST_P(SenseText, SaysWhatTheDriveReports) { EXPECT_EQ(sense::describe(GetParam().sense), GetParam().text); }

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> with_additional_length(std::vector<std::uint8_t> bytes, std::uint8_t length) {
    bytes[7] = length;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenseText,
    ::testing::Values(
        SenseCase{"InvalidOperationCode", fixed(0x05, 0x20, 0x00),
                  "the drive reports: Illegal Request: Invalid command operation code (ASC 20h, ASCQ 00h)"},
        SenseCase{"InvalidFieldInCdb", fixed(0x05, 0x24, 0x00),
                  "the drive reports: Illegal Request: Invalid field in cdb (ASC 24h, ASCQ 00h)"},
        SenseCase{"WriteError", fixed(0x04, 0x0C, 0x00),
                  "the drive reports: Hardware Error: Write error (ASC 0Ch, ASCQ 00h)"},
        // QEMU's drive sets the VALID bit: F0h is the response code 70h.
        SenseCase{"ValidBitSet", fixed(0x05, 0x20, 0x00, 0xF0),
                  "the drive reports: Illegal Request: Invalid command operation code (ASC 20h, ASCQ 00h)"},
        SenseCase{"DeferredError", fixed(0x03, 0x0C, 0x02, 0x71),
                  "the drive reports: Medium Error: Write error - auto reallocation failed (ASC 0Ch, ASCQ 02h)"},
        SenseCase{"QualifierCounts", fixed(0x02, 0x04, 0x01),
                  "the drive reports: Not Ready: Logical unit is in process of becoming ready (ASC 04h, ASCQ 01h)"},
        SenseCase{"NoSense", fixed(0x00, 0x00, 0x00),
                  "the drive reports: No Sense: No additional sense information (ASC 00h, ASCQ 00h)"},
        // A code the tables do not know: the library's own words for it.
        SenseCase{"VendorSpecificCode", fixed(0x09, 0xF3, 0x12),
                  "the drive reports: Vendor specific(9): vendor specific ASC=f3, ASCQ=12 (hex) (ASC F3h, ASCQ 12h)"},
        // Descriptor format: key, ASC and ASCQ in bytes 1 to 3.
        SenseCase{"DescriptorFormat",
                  {0x72, 0x05, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00},
                  "the drive reports: Illegal Request: Invalid field in cdb (ASC 24h, ASCQ 00h)"},
        SenseCase{"Empty", {}, "the drive sent no sense data"},
        SenseCase{"NotSenseData", cut(fixed(0x05, 0x20, 0x00, 0x00), 18),
                  "the drive's sense data is not valid: it begins with 00h, not a response code from 70h to 73h"},
        SenseCase{"AllOnes", std::vector<std::uint8_t>(18, 0xFF),
                  "the drive's sense data is not valid: it begins with FFh, not a response code from 70h to 73h"},
        SenseCase{"TooShortForTheKey", cut(fixed(0x05, 0x20, 0x00), 2),
                  "the drive's sense data is too short to hold a sense key"},
        SenseCase{"TooShortForAsc", cut(fixed(0x05, 0x20, 0x00), 8),
                  "the drive reports: Illegal Request (its sense data is too short to hold ASC and ASCQ)"},
        // Byte 13 arrived but the additional length ends the data before it.
        SenseCase{"AdditionalLengthEndsBeforeAsc", with_additional_length(fixed(0x05, 0x20, 0x00), 5),
                  "the drive reports: Illegal Request (its sense data is too short to hold ASC and ASCQ)"},
        SenseCase{"AdditionalLengthJustHoldsAscq", cut(with_additional_length(fixed(0x05, 0x20, 0x00), 6), 14),
                  "the drive reports: Illegal Request: Invalid command operation code (ASC 20h, ASCQ 00h)"}),
    test::CaseName());

}  // namespace
}  // namespace romburn::test
