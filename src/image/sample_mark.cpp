#include "image/sample_mark.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace romburn::image {

bool carries_sample_mark(std::span<const std::uint8_t> image) {
    if (image.size() < kSampleMarkOffset + kSampleMark.size()) return false;
    return std::equal(kSampleMark.begin(), kSampleMark.end(), image.begin() + kSampleMarkOffset,
                      [](char mark, std::uint8_t byte) { return static_cast<std::uint8_t>(mark) == byte; });
}

bool file_is_sample(const char* path) {
    // stdio only: the boot medium's program carries no stream library.
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::array<std::uint8_t, kSampleMarkOffset + kSampleMark.size()> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    return carries_sample_mark(std::span<const std::uint8_t>(head.data(), got));
}

void write_sample_mark(std::span<std::uint8_t> image) {
    for (std::size_t k = 0; k < kSampleMark.size() && kSampleMarkOffset + k < image.size(); ++k) {
        image[kSampleMarkOffset + k] = static_cast<std::uint8_t>(kSampleMark[k]);
    }
}

}  // namespace romburn::image
