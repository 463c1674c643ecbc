// The image file: its identification fields in the standard or the N
// layout, the 16-bit byte sum over the summed range, and the load into the
// two 64 KB buffers. Nothing here talks to the drive.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/romburn.h"
#include "image/image_notes.h"
#include "image/layout.h"

namespace romburn {
namespace {

// The byte sum reads the file in pieces of this size into the read area at
// the start of data1; the result equals a byte-by-byte sum.
constexpr std::uint16_t kSumPieceBytes = 4096;

constexpr std::uint16_t kFirstLoadBytes = 0xFFFE;  // then two more, to 65,536
constexpr std::uint16_t kLastLoadBytes = 2;

std::uint16_t little_endian_word(const Buffer& buffer, std::size_t at) {
    return static_cast<std::uint16_t>(buffer[at] | (buffer[at + 1] << 8));
}

// The option word's N selects the N layout; anything else the standard one.
image::Layout layout_of(char drv_kind) { return drv_kind == 'N' ? image::Layout::N : image::Layout::Standard; }
const image::FieldOffsets& layout_offsets(char drv_kind) { return image::offsets_for(layout_of(drv_kind)); }

}  // namespace

void Romburn::file_open1() {
    // Opened without blocking, so a FIFO with no writer cannot hold the run
    // here; only a regular file is an image (a FIFO, a directory or a device
    // such as /dev/zero is not). The stream then reads it as any file.
    const int fd = ::open(inputName.data(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const char* reason = fd < 0 ? std::strerror(errno) : "not a regular file";
    struct stat info {};
    std::FILE* stream = nullptr;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) stream = ::fdopen(fd, "rb");
    if (stream == nullptr) {
        if (fd >= 0) ::close(fd);
        print(" binary file open error.\n");
        platform_.diagnostic(image::open_note(inputName.data(), reason));
        end_run(0);
    }
    p_bin_fil.reset(stream);
}

void Romburn::seek_fil_p() {
    bk_f2 = static_cast<std::uint16_t>(std::fseek(p_bin_fil.get(), static_cast<long>(address), SEEK_SET) == 0 ? 0 : 1);
    if (bk_f2 != 0) {
        print("file pointer error of Binary File.\n");
        end_run(0);
    }
}

void Romburn::get_drv_name() {
    address = layout_offsets(drv_kind).drive_code;
    seek_fil_p();
    bk_f1 = static_cast<std::uint16_t>(std::fread(data1.data(), 2, 1, p_bin_fil.get()));
    if (bk_f1 != 1) {
        print("Different type drive.\n");
        platform_.diagnostic(
            image::short_field_note(layout_of(drv_kind), image::Field::DriveCode, image::file_bytes(p_bin_fil.get())));
        end_run(0);
    }
    drive_name = little_endian_word(data1, 0);
}

void Romburn::get_type_size() {
    address = layout_offsets(drv_kind).rom_size;
    seek_fil_p();
    bk_f1 = static_cast<std::uint16_t>(std::fread(data1.data(), 1, 2, p_bin_fil.get()));
    if (bk_f1 != 2) {
        print("Invalid parameter(rom size) in CDB.\n");
        platform_.diagnostic(
            image::short_field_note(layout_of(drv_kind), image::Field::RomSize, image::file_bytes(p_bin_fil.get())));
        end_run(0);
    }
    // Only the high byte counts; the word counts units of 4 bytes.
    rom_size = static_cast<std::uint16_t>(little_endian_word(data1, 0) & image::kRomSizeMask);
    sum_amount = static_cast<std::uint32_t>(rom_size) << 2;
}

void Romburn::get_version() {
    address = layout_offsets(drv_kind).version;
    seek_fil_p();
    bk_f1 = static_cast<std::uint16_t>(std::fread(data1.data(), 4, 1, p_bin_fil.get()));
    if (bk_f1 != 1) {
        // Not fatal here, but a file without its version is shorter than the
        // load's first 65536 bytes: the load ends the run next.
        print("Invalid parameter(rom version) in CDB.\n");
        platform_.diagnostic(
            image::short_field_note(layout_of(drv_kind), image::Field::Version, image::file_bytes(p_bin_fil.get())));
        return;
    }
    rom_version12 = little_endian_word(data1, 0);
    rom_version34 = little_endian_word(data1, 2);
}

void Romburn::cal_sum_data() {
    address = 0;
    seek_fil_p();
    sum_data = 0;
    i = 1;
    while (i <= sum_amount) {
        const auto piece = static_cast<std::uint16_t>(std::min<std::uint32_t>(kSumPieceBytes, sum_amount - i + 1));
        bk_f1 = static_cast<std::uint16_t>(std::fread(data1.data(), 1, piece, p_bin_fil.get()));
        if (bk_f1 != piece) {
            print("Invalid parameter(sum check) in CDB.\n");
            platform_.diagnostic(
                image::short_sum_note(layout_of(drv_kind), rom_size, sum_amount, image::file_bytes(p_bin_fil.get())));
            end_run(0);
        }
        sum_data = image::add_to_sum(sum_data, std::span(data1).first(piece));  // modulo 65,536
        i += piece;
    }
}

void Romburn::read_bin_data() {
    const auto load = [this](Buffer& buffer, const char* message) {
        const bool second = &buffer == &data2;
        bk_f1 = static_cast<std::uint16_t>(std::fread(buffer.data(), kFirstLoadBytes, 1, p_bin_fil.get()));
        if (bk_f1 != 1) {
            print("%s", message);
            platform_.diagnostic(
                image::short_load_note(layout_of(drv_kind), second, rom_size, image::file_bytes(p_bin_fil.get())));
            end_run(0);
        }
        bk_f1 =
            static_cast<std::uint16_t>(std::fread(buffer.data() + kFirstLoadBytes, kLastLoadBytes, 1, p_bin_fil.get()));
        if (bk_f1 != 1) {
            print("%s", message);
            platform_.diagnostic(
                image::short_load_note(layout_of(drv_kind), second, rom_size, image::file_bytes(p_bin_fil.get())));
            end_run(0);
        }
    };
    load(data1, "first 64Kbyte data read error. \n");
    if (rom_size != image::kRomSize128K) return;
    load(data2, "Second 64Kbyte data read error. \n");
}

void Romburn::file_close1() { p_bin_fil.reset(); }

bool Romburn::image_steps() {
    file_open1();
    get_drv_name();
    get_type_size();
    cal_sum_data();
    get_version();
    // A short version read does not end the run, but the field was not there.
    const bool version_read = bk_f1 == 1;
    address = 0;
    seek_fil_p();
    read_bin_data();
    file_close1();
    return version_read;
}

std::optional<ImageRead> Romburn::read_image() {
    try {
        // A short version read is no end of the run for the updater, but the
        // image failed that check.
        if (!image_steps()) return std::nullopt;
    } catch (const RunEnd&) {
        p_bin_fil.reset();
        return std::nullopt;
    }
    ImageRead read;
    read.layout = layout_of(drv_kind);
    read.drive_name = drive_name;
    read.rom_size = rom_size;
    read.sum_amount = sum_amount;
    read.sum_data = sum_data;
    read.rom_version12 = rom_version12;
    read.rom_version34 = rom_version34;
    read.packet = flash_write_words();
    return read;
}

}  // namespace romburn
