/*
 * Fills a byte vector with a repeatable pseudo-random body, lays the identification fields over
 * it, and moves whole byte vectors to and from files. A path that cannot be opened ends in a
 * std::runtime_error naming it.
 */
#include "image_builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace romburn::tools {

std::vector<std::uint8_t> build_image(std::size_t bytes, image::Layout layout, const image::ImageFields& fields,
                                      std::uint32_t seed) {
    std::vector<std::uint8_t> image(bytes);
    // Unsigned arithmetic wraps, so a large seed is fine; seed 1 starts the state at 2654448106.
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& byte : image) {
        // xorshift32: a cheap, repeatable body so that two images differ
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    // The fields go in after the fill, which would otherwise overwrite them.
    image::write_fields(image, layout, fields);
    return image;
}

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace romburn::tools
