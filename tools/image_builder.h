// Builds sample flash ROM images with chosen identification fields. Every
// sample image the project uses comes from here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/layout.h"

namespace romburn::tools {

// An image of `bytes` bytes: a pseudo-random body drawn from `seed`, with the
// fields written at their offsets for `layout` where the image reaches them.
std::vector<std::uint8_t> build_image(std::size_t bytes, image::Layout layout, const image::ImageFields& fields,
                                      std::uint32_t seed = 1);

void write_file(const std::string& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> read_file(const std::string& path);

}  // namespace romburn::tools
