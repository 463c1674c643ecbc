// The whole-file read that the channel check uses for /proc/ioports: every
// byte as it is, however long the file, and nullopt for a file that cannot
// be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/channel_check.h"
#include "image_builder.h"
#include "support/image_dir.h"

namespace romburn::test {
namespace {

TEST(ReadTextFile, EveryByteOfAFileLongerThanOneReadComesBack) {
    ImageDir dir;
    std::vector<std::uint8_t> bytes;
    for (std::size_t k = 0; k < 10'000; ++k) bytes.push_back(static_cast<std::uint8_t>(k * 7 % 256));
    dir.write("ioports", bytes);
    const auto text = hw::read_text_file(dir.file("ioports").c_str());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, std::string(bytes.begin(), bytes.end()));
}

TEST(ReadTextFile, AnEmptyFileIsEmptyTextAndAMissingOneIsNone) {
    ImageDir dir;
    dir.write("empty", std::vector<std::uint8_t>{});
    EXPECT_EQ(hw::read_text_file(dir.file("empty").c_str()), std::optional<std::string>(""));
    EXPECT_EQ(hw::read_text_file(dir.file("missing").c_str()), std::nullopt);
}

}  // namespace
}  // namespace romburn::test
