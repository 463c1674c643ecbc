/*
 * Copies the identification fields between an image and ImageFields, and sums image bytes. The
 * field functions pick the layout's offsets and leave the bounds checks to the two templates, so
 * an image too short for its fields is valid input.
 */
#include "image/layout.h"

#include <algorithm>

namespace romburn::image {
namespace {

// Each byte is checked on its own, so a field across the end is written in part: with 0xFFCD
// bytes, a drive code at 0xFFCC keeps only its first byte.
template <std::size_t N>
void put(std::span<std::uint8_t> image, std::uint32_t offset, const std::array<std::uint8_t, N>& field) {
    for (std::size_t k = 0; k < N; ++k) {
        if (offset + k < image.size()) image[offset + k] = field[k];
    }
}

template <std::size_t N>
void get(std::span<const std::uint8_t> image, std::uint32_t offset, std::array<std::uint8_t, N>& field) {
    for (std::size_t k = 0; k < N; ++k) field[k] = offset + k < image.size() ? image[offset + k] : 0;
}

}  // namespace

ImageFields read_fields(std::span<const std::uint8_t> image, Layout layout) {
    const FieldOffsets& at = offsets_for(layout);
    ImageFields fields;
    get(image, at.drive_code, fields.drive_code);
    get(image, at.rom_size, fields.rom_size);
    get(image, at.version, fields.version);
    return fields;
}

void write_fields(std::span<std::uint8_t> image, Layout layout, const ImageFields& fields) {
    const FieldOffsets& at = offsets_for(layout);
    put(image, at.drive_code, fields.drive_code);
    put(image, at.rom_size, fields.rom_size);
    put(image, at.version, fields.version);
}

std::uint16_t add_to_sum(std::uint16_t sum, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) sum = static_cast<std::uint16_t>(sum + byte);  // 16-bit wrap-around
    return sum;
}

// first() needs a count within the span, hence the min.
std::uint16_t byte_sum(std::span<const std::uint8_t> image, std::size_t count) {
    return add_to_sum(0, image.first(std::min(count, image.size())));
}

}  // namespace romburn::image
