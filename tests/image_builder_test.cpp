// The sample image generator puts the identification fields where the updater
// reads them, for both layouts, and only where the image reaches.
#include <gtest/gtest.h>

#include "image/layout.h"
#include "image_builder.h"

namespace romburn::test {
namespace {

using image::byte_sum;
using image::ImageFields;
using image::Layout;
using image::read_fields;
using tools::build_image;

TEST(ImageBuilder, WritesFieldsAtTheirOffsetsInBothLayouts) {
    ImageFields fields;
    fields.drive_code = {0x12, 0x34};
    fields.rom_size = {0x00, 0x80};
    fields.version = {'1', '.', '2', '3'};
    const auto standard = build_image(131072, Layout::Standard, fields, 7);
    EXPECT_EQ(standard[image::kStdOffsets.drive_code], 0x12);
    EXPECT_EQ(standard[image::kStdOffsets.drive_code + 1], 0x34);
    // The size word is stored low byte first, so {0x00, 0x80} means 0x8000 and the byte at offset
    // + 1 is the high one.
    EXPECT_EQ(standard[image::kStdOffsets.rom_size + 1], 0x80);
    EXPECT_EQ(standard[image::kStdOffsets.version + 3], '3');
    const auto n = build_image(65536, Layout::N, fields, 7);
    EXPECT_EQ(n[image::kNOffsets.drive_code], 0x12);
    EXPECT_EQ(n[image::kNOffsets.rom_size + 1], 0x80);
    EXPECT_EQ(n[image::kNOffsets.version], '1');
    EXPECT_EQ(read_fields(n, Layout::N).version, fields.version);
    // 65536 bytes also reach the standard version field at 0xFFC8, so this read stays in range and
    // returns filler from seed 7, which must differ from "1.23".
    EXPECT_NE(read_fields(n, Layout::Standard).version, fields.version);
}

TEST(ImageBuilder, ShortImageKeepsOnlyTheFieldBytesItReaches) {
    ImageFields fields;
    fields.drive_code = {0xAA, 0xBB};
    // The drive code starts at 0xFFCC, so a length of 0xFFCD (65485) ends the image between its
    // two bytes.
    const auto image = build_image(image::kStdOffsets.drive_code + 1, Layout::Standard, fields);
    ASSERT_EQ(image.size(), image::kStdOffsets.drive_code + 1);
    EXPECT_EQ(image.back(), 0xAA);
    // A field byte past the end reads as 0, not as the 0xBB that was requested.
    EXPECT_EQ(read_fields(image, Layout::Standard).drive_code[1], 0);
}

TEST(ImageBuilder, ByteSumWrapsAtSixteenBits) {
    const std::vector<std::uint8_t> ones(1024, 0xFF);
    // 1024 * 255 = 261120 = 0x3FC00, of which the low sixteen bits remain.
    EXPECT_EQ(byte_sum(ones, 1024), 0xFC00);
    EXPECT_EQ(byte_sum(ones, 0), 0);
}

}  // namespace
}  // namespace romburn::test
