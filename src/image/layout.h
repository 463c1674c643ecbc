// Where a flash ROM image keeps its identification fields, in each of the
// two layouts, and how those fields and the image's byte sum are read. The
// updater, the simulated drive and the sample-image generator all take this
// knowledge from here.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace romburn::image {

enum class Layout { Standard, N };

// Offsets of the drive code, ROM size word and version of one layout.
struct FieldOffsets {
    std::uint32_t drive_code;
    std::uint32_t rom_size;
    std::uint32_t version;
};

// Standard layout: ROM size, version, drive code from 0xFFC6 to 0xFFCD.
inline constexpr FieldOffsets kStdOffsets{0xFFCC, 0xFFC6, 0xFFC8};
// N layout (drive variant with an NEC IC): drive code, ROM size, version
// from 0xDFEE to 0xDFF5.
inline constexpr FieldOffsets kNOffsets{0xDFEE, 0xDFF0, 0xDFF2};

constexpr const FieldOffsets& offsets_for(Layout layout) { return layout == Layout::N ? kNOffsets : kStdOffsets; }

// The ROM size word counts units of 4 bytes; only its high byte counts.
inline constexpr std::uint16_t kRomSizeMask = 0xFF00;
inline constexpr std::uint16_t kRomSize128K = 0x8000;  // the one value that loads and sends 128 KB
inline constexpr std::uint32_t kRomSizeUnitBytes = 4;

inline constexpr std::uint32_t kImage64K = 65536;
inline constexpr std::uint32_t kImage128K = 131072;

// The identification fields, each in file order.
struct ImageFields {
    std::array<std::uint8_t, 2> drive_code{'Q', 'X'};
    std::array<std::uint8_t, 2> rom_size{0x00, 0x40};  // low byte, high byte
    std::array<std::uint8_t, 4> version{'2', '.', '0', '0'};
    bool operator==(const ImageFields&) const = default;
};

// The version's four bytes in file order from the two words that carry them
// (characters 1 and 2, then 3 and 4; each word's low byte first), as the
// flash-write packet holds them.
constexpr std::array<std::uint8_t, 4> version_bytes(std::uint16_t version12, std::uint16_t version34) {
    return {static_cast<std::uint8_t>(version12 & 0xFF), static_cast<std::uint8_t>(version12 >> 8),
            static_cast<std::uint8_t>(version34 & 0xFF), static_cast<std::uint8_t>(version34 >> 8)};
}

// The fields read from an image; bytes beyond its end read as 0.
ImageFields read_fields(std::span<const std::uint8_t> image, Layout layout);
// Writes the fields at their offsets, as far as the image reaches.
void write_fields(std::span<std::uint8_t> image, Layout layout, const ImageFields& fields);

// Adds the bytes to a running 16-bit byte sum (modulo 65,536).
std::uint16_t add_to_sum(std::uint16_t sum, std::span<const std::uint8_t> bytes);
// The 16-bit byte sum of the first `count` bytes (at most the whole image).
std::uint16_t byte_sum(std::span<const std::uint8_t> image, std::size_t count);

}  // namespace romburn::image
