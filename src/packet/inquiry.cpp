// INQUIRY and the firmware revision line (product revision level, bytes 32
// to 35 of the standard inquiry data).
#include <algorithm>
#include <iterator>

#include "device/ata.h"
#include "driver/romburn.h"
#include "packet/inquiry_data.h"

namespace romburn {
namespace {

// INQUIRY, allocation length 255; byte 8 carries 0x10.
constexpr std::array<std::uint16_t, 6> kInquiryPacket{ata::kOpInquiry, 0x0000, 0x00FF, 0x0000, 0x0010, 0x0000};

using inquiry_data::kRevisionLength;
using inquiry_data::kRevisionOffset;

}  // namespace

void Romburn::inquiry() {
    pointer.point_at(data1);
    point1 = pointer;
    drive_sel();
    issue_packet(kInquiryPacket);
    busy_st_chk();
    DRQ_asrt_chk();
    data_phase();
    busy_st_chk();
    display_datI();
}

void Romburn::display_datI() {
    point1.advance(kRevisionOffset);
    // A 16-bit zero after the four revision characters ends the text.
    WordCursor terminator = point1;
    terminator.advance(kRevisionLength);
    terminator.store(0x0000);
    char revision[kRevisionLength + 1] = {};
    for (std::uint16_t k = 0; k < kRevisionLength && point1.byte_at(k) != 0; ++k) {
        revision[k] = static_cast<char>(point1.byte_at(k));
    }
    std::copy(std::begin(revision), std::end(revision), drive_revision.begin());
    print("F/W Version = %5s\n", revision);
}

}  // namespace romburn
