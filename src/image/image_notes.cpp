#include "image/image_notes.h"

#include <cstdio>

#include <sys/stat.h>

#include "driver/note_text.h"
#include "driver/quoted_text.h"

namespace romburn::image {
namespace {

// Starts in lower case because each use follows a semicolon; its line break ends the note.
constexpr const char* kUntouched = "the drive's firmware was not touched.\n";

const char* layout_name(Layout layout) { return layout == Layout::N ? "N layout" : "standard layout"; }

struct FieldPlace {
    const char* name;
    std::uint32_t offset;
    unsigned bytes;
};

// Version breaks out to the final return, so each path through the function yields a place.
FieldPlace place_of(Layout layout, Field field) {
    const FieldOffsets& at = offsets_for(layout);
    switch (field) {
    case Field::DriveCode:
        return {"drive code", at.drive_code, 2};
    case Field::RomSize:
        return {"ROM size word", at.rom_size, 2};
    case Field::Version:
        break;
    }
    return {"version", at.version, 4};
}

}  // namespace

// Asks through the descriptor, so the stream's read position stays where it is.
std::uint64_t file_bytes(std::FILE* file) {
    struct stat info {};
    if (file == nullptr || ::fstat(::fileno(file), &info) != 0 || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

std::string open_note(const char* name, const char* reason) {
    return note_text("cannot open the image %s: %s;\n", quoted(name).c_str(), reason) + kUntouched;
}

std::string short_field_note(Layout layout, Field field, std::uint64_t bytes) {
    const FieldPlace place = place_of(layout, field);
    std::string note =
        note_text("the image is %llu bytes long, so its %s (%u bytes at offset 0x%04X, %s) is missing;\n",
                  static_cast<unsigned long long>(bytes), place.name, place.bytes, static_cast<unsigned>(place.offset),
                  layout_name(layout));
    // A file without its version is shorter than the first 65536 bytes the
    // load takes, so the load's note follows and says how the run ends.
    if (field == Field::Version) return note;
    return note +
           note_text("an image holds %lu or %lu bytes; ", static_cast<unsigned long>(kImage64K),
                     static_cast<unsigned long>(kImage128K)) +
           kUntouched;
}

// The word counts 4-byte units: 65,536 / 4 gives the 0x4000 named for a 64 KB image, while a word
// of 0xFF00 would ask for a sum over 261,120 bytes.
std::string short_sum_note(Layout layout, std::uint16_t rom_size, std::uint32_t sum_bytes, std::uint64_t bytes) {
    return note_text(
               "the ROM size word 0x%04X at offset 0x%04X (%s) asks for a byte sum over %lu bytes, but the image "
               "is %llu bytes long;\n",
               static_cast<unsigned>(rom_size), static_cast<unsigned>(offsets_for(layout).rom_size),
               layout_name(layout), static_cast<unsigned long>(sum_bytes), static_cast<unsigned long long>(bytes)) +
           note_text("a 64 KB image needs 0x%04X there, a 128 KB one 0x%04X; ",
                     static_cast<unsigned>(kImage64K / kRomSizeUnitBytes), static_cast<unsigned>(kRomSize128K)) +
           kUntouched;
}

std::string short_load_note(Layout layout, bool second, std::uint16_t rom_size, std::uint64_t bytes) {
    // The first load can fail after a good byte sum: a 65,500-byte file holds all standard-layout
    // fields, and a ROM size word of 0x1000 sums only 16,384 bytes.
    if (!second) {
        return note_text("the image is %llu bytes long, but the drive takes the first %lu bytes whole; ",
                         static_cast<unsigned long long>(bytes), static_cast<unsigned long>(kImage64K)) +
               kUntouched;
    }
    // Only a file that shrank during the run gets here: the byte sum has read all 128 KB before.
    return note_text(
               "the ROM size word 0x%04X at offset 0x%04X (%s) makes it a %lu-byte image, but the image is %llu "
               "bytes long;\n",
               static_cast<unsigned>(rom_size), static_cast<unsigned>(offsets_for(layout).rom_size),
               layout_name(layout), static_cast<unsigned long>(kImage128K), static_cast<unsigned long long>(bytes)) +
           kUntouched;
}

}  // namespace romburn::image
