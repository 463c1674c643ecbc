// Builds sample flash ROM images with chosen identification fields. Every
// sample image the project uses comes from here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace romburn::tools {

enum class Layout { Standard, N };

struct ImageFields {
    std::array<std::uint8_t, 2> drive_code{'Q', 'X'};  // in file order
    std::array<std::uint8_t, 2> rom_size{0x00, 0x40};  // in file order: low byte, high byte
    std::array<std::uint8_t, 4> version{'2', '.', '0', '0'};  // in file order
};

// An image of `bytes` bytes: a pseudo-random body drawn from `seed`, with the
// fields written at their offsets for `layout` where the image reaches them.
std::vector<std::uint8_t> build_image(std::size_t bytes, Layout layout, const ImageFields& fields,
                                      std::uint32_t seed = 1);

// The identification fields read back from an image (bytes beyond its end read as 0).
ImageFields read_fields(std::span<const std::uint8_t> image, Layout layout);

// The 16-bit byte sum of the first `count` bytes.
std::uint16_t byte_sum(std::span<const std::uint8_t> image, std::size_t count);

void write_file(const std::string& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> read_file(const std::string& path);

}  // namespace romburn::tools
