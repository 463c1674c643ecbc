// REQUEST SENSE and the sense dump at fixed screen rows, under a header of
// byte positions.
#include <algorithm>
#include <span>

#include "device/ata.h"
#include "driver/romburn.h"
#include "sense/sense_text.h"

namespace romburn {
namespace {

// REQUEST SENSE, allocation length 255; byte 8 carries 0x10.
constexpr std::array<std::uint16_t, 6> kRequestSensePacket{
    ata::kOpRequestSense, 0x0000, 0x00FF, 0x0000, 0x0010, 0x0000};
constexpr std::uint16_t kSenseTitleRow = 3;

}  // namespace

void Romburn::req_sense() {
    pointer.point_at(data1);
    point1 = pointer;
    len = 0;
    drive_sel();
    issue_packet(kRequestSensePacket);
    busy_st_chk();
    DRQ_asrt_chk();
    data_phase();
    busy_st_chk();
    line = kSenseTitleRow;
    display_data();
    note_sense();
}

void Romburn::note_sense() {
    // The reply was stored from byte 0 of data1, `len` words of it.
    const std::size_t bytes = std::min<std::size_t>(std::size_t{2} * len, data1.size());
    platform_.diagnostic(sense::describe(std::span<const std::uint8_t>(data1.data(), bytes)) + "\n");
}

void Romburn::display_data() {
    len_ = 0;
    print("\x1b[%d;%dH", line, 1);
    print("\x1b[K");
    print(": Reqest Sense data is \n");
    print("0001 0203 0405 0607 0809 0A0B 0C0D 0E0F 1011 1213 1415 1617 1819 1A1B 1C1D 1E1F\n");
    line = static_cast<std::uint16_t>(line + 2);
    print("\x1b[%d;%dH", line, 1);
    while (len_ != len) {
        // The earlier byte of each pair is shown first.
        const unsigned group = static_cast<unsigned>(point1.byte_at(0) << 8) | point1.byte_at(1);
        print("%04x ", group);
        ++len_;
        point1.advance();
    }
    print("\n");
}

}  // namespace romburn
