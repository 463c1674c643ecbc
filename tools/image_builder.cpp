#include "image_builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "image/layout.h"

namespace romburn::tools {
namespace {

struct Offsets {
    std::uint32_t drive_code;
    std::uint32_t rom_size;
    std::uint32_t version;
};

Offsets offsets_for(Layout layout) {
    if (layout == Layout::N) {
        return {image::kNDriveCodeOffset, image::kNRomSizeOffset, image::kNVersionOffset};
    }
    return {image::kStdDriveCodeOffset, image::kStdRomSizeOffset, image::kStdVersionOffset};
}

template <std::size_t N>
void put(std::vector<std::uint8_t>& image, std::uint32_t offset, const std::array<std::uint8_t, N>& field) {
    for (std::size_t k = 0; k < N; ++k) {
        if (offset + k < image.size()) image[offset + k] = field[k];
    }
}

template <std::size_t N>
void get(std::span<const std::uint8_t> image, std::uint32_t offset, std::array<std::uint8_t, N>& field) {
    for (std::size_t k = 0; k < N; ++k) {
        field[k] = offset + k < image.size() ? image[offset + k] : 0;
    }
}

}  // namespace

std::vector<std::uint8_t> build_image(std::size_t bytes, Layout layout, const ImageFields& fields,
                                      std::uint32_t seed) {
    std::vector<std::uint8_t> image(bytes);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& byte : image) {
        // xorshift32: a cheap, repeatable body so that two images differ
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    const Offsets at = offsets_for(layout);
    put(image, at.drive_code, fields.drive_code);
    put(image, at.rom_size, fields.rom_size);
    put(image, at.version, fields.version);
    return image;
}

ImageFields read_fields(std::span<const std::uint8_t> image, Layout layout) {
    const Offsets at = offsets_for(layout);
    ImageFields fields;
    get(image, at.drive_code, fields.drive_code);
    get(image, at.rom_size, fields.rom_size);
    get(image, at.version, fields.version);
    return fields;
}

std::uint16_t byte_sum(std::span<const std::uint8_t> image, std::size_t count) {
    std::uint16_t sum = 0;
    for (std::size_t k = 0; k < count && k < image.size(); ++k) {
        sum = static_cast<std::uint16_t>(sum + image[k]);  // 16-bit wrap-around
    }
    return sum;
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
