// The byte sum over the summed range of the file and the load of the image
// into data1 (and data2 for ROM size 0x8000), for each kind of ROM size word.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image_builder.h"
#include "support/image_dir.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

using image::Layout;
using test::PrintTo;

constexpr std::uint8_t kUntouched = 0xA5;

struct SizeCase {
    const char* name;
    Layout layout;
    std::uint8_t size_low;
    std::uint8_t size_high;
    std::size_t file_bytes;
    std::uint16_t rom_size;
    std::uint32_t sum_amount;
};

class SumAndLoad : public ::testing::TestWithParam<SizeCase> {};

// The sum covers ROM size times four bytes; the load fills data1, and data2
// as well for ROM size 0x8000 alone.
TEST_P(SumAndLoad, SumsRomSizeTimesFourAndLoads) {
    const SizeCase& c = GetParam();
    ImageDir dir;
    image::ImageFields fields;
    fields.rom_size = {c.size_low, c.size_high};
    const auto image = tools::build_image(c.file_bytes, c.layout, fields, 7);
    dir.write(kImageName, image);
    ScriptedPlatform platform;
    auto program = program_for(platform, c.layout == Layout::N ? "/SMN" : nullptr);
    RomburnTestView view = run_state(program);
    view.data2.fill(kUntouched);

    ASSERT_EQ(run_end([&] { view.image_steps(); }), std::nullopt) << platform.console;
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(view.rom_size, c.rom_size);
    EXPECT_EQ(view.sum_amount, c.sum_amount);
    EXPECT_EQ(view.sum_data, image::byte_sum(image, c.sum_amount));
    EXPECT_TRUE(std::equal(view.data1.begin(), view.data1.end(), image.begin()));
    if (c.rom_size == 0x8000) {
        EXPECT_TRUE(std::equal(view.data2.begin(), view.data2.end(), image.begin() + 65536));
    } else {
        EXPECT_TRUE(std::all_of(view.data2.begin(), view.data2.end(), [](std::uint8_t b) { return b == kUntouched; }));
    }
    EXPECT_EQ(view.p_bin_fil, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    RomSizes, SumAndLoad,
    ::testing::Values(
        SizeCase{"RomSize0SumsNothing", Layout::Standard, 0x7F, 0x00, 65536, 0x0000, 0},
        SizeCase{"RomSize0100SumsFirst1024", Layout::Standard, 0x99, 0x01, 65536, 0x0100, 1024},
        SizeCase{"RomSize4000ExactFile", Layout::Standard, 0xFF, 0x40, 65536, 0x4000, 65536},
        SizeCase{"RomSize4000LongerFileIgnoresTail", Layout::Standard, 0x00, 0x40, 65536 + 777, 0x4000, 65536},
        SizeCase{"RomSize4001CountsAs4000", Layout::Standard, 0x01, 0x40, 65536, 0x4000, 65536},
        SizeCase{"RomSize8000LoadsSecondBuffer", Layout::Standard, 0x12, 0x80, 131072, 0x8000, 131072},
        SizeCase{"RomSize8000LongerFile", Layout::Standard, 0x00, 0x80, 131072 + 5000, 0x8000, 131072},
        SizeCase{"RomSize7F00LoadsOneBuffer", Layout::Standard, 0x00, 0x7F, 130048, 0x7F00, 130048},
        SizeCase{"RomSizeC000SumsThreeQuartersLoadsOne", Layout::Standard, 0x00, 0xC0, 196608, 0xC000, 196608},
        SizeCase{"RomSizeFF00", Layout::Standard, 0x34, 0xFF, 261120, 0xFF00, 261120},
        SizeCase{"NRomSize0100", Layout::N, 0x55, 0x01, 65536, 0x0100, 1024},
        SizeCase{"NRomSize8000", Layout::N, 0x12, 0x80, 131072, 0x8000, 131072}),
    CaseName());

// The sum is 16 bits wide and wraps: 1024 bytes of 0xFF give 0xFC00.
TEST(ByteSum, ThousandTwentyFourBytesOfFFWrapToFC00) {
    ImageDir dir;
    image::ImageFields fields;
    fields.rom_size = {0x00, 0x01};
    auto image = tools::build_image(65536, Layout::Standard, fields);
    std::fill(image.begin(), image.begin() + 1024, 0xFF);
    image[1024] = 0x01;  // the first byte past the summed range
    dir.write(kImageName, image);
    ScriptedPlatform platform;
    auto program = program_for(platform);

    ASSERT_EQ(run_end([&] { run_state(program).image_steps(); }), std::nullopt);
    EXPECT_EQ(run_state(program).sum_data, 0xFC00);
}

// With ROM size 0x8000 the sum has read both halves already, so only a
// file that holds the first half alone reaches the second load's check.
TEST(ImageLoad, SecondHalfShortGivesSecondBufferMessage) {
    ImageDir dir;
    image::ImageFields fields;
    fields.rom_size = {0x00, 0x80};
    dir.write(kImageName, tools::build_image(65536 + 65535, Layout::Standard, fields));
    ScriptedPlatform platform;
    auto program = program_for(platform);
    RomburnTestView view = run_state(program);
    view.file_open1();
    view.get_type_size();
    view.address = 0;
    view.seek_fil_p();

    EXPECT_EQ(run_end([&] { view.read_bin_data(); }), 0);
    EXPECT_EQ(platform.console, "Second 64Kbyte data read error. \n");
}

}  // namespace
}  // namespace romburn::test
