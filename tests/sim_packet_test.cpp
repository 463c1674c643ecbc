// The simulated ATAPI drive's packet protocol at register level: PACKET and
// its DRQ for the packet, INQUIRY's data-in phase in its block shapes,
// REQUEST SENSE after a failed command, and what the drive does with host
// accesses no phase asked for.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "image/layout.h"
#include "image_builder.h"
#include "support/run_helpers.h"
#include "support/sim_host.h"

namespace romburn::test {
namespace {

using sim::Fault;
using sim::kAscInvalidOpcode;
using sim::kAscNone;
using sim::kInquiryDataBytes;
using sim::kInquiryRemovable;
using sim::kPeripheralCdRom;
using sim::kReasonDataIn;
using sim::kReasonStatus;
using sim::kSenseDataBytes;
using sim::kSenseIllegalRequest;
using sim::kSenseNone;
using sim::Packet;
using sim::Sense;
using sim::SimPlatform;
using sim::SimSetup;
using test::PrintTo;

// The default drive with only its fault changed, so a test that uses this differs from the plain
// ones in that single setting.
SimSetup with_fault(Fault fault) {
    SimSetup setup;
    setup.drive.fault = fault;
    return setup;
}

// Walks the handshake step by step, since the busy states after the command and after the sixth
// word are visible only to a status read made before any wait.
TEST(SimPacket, PacketCommandIsBusyThenAsksForThePacketWithCoD) {
    SimPlatform platform;
    Host host(platform);
    host.select();
    host.packet_command();
    EXPECT_EQ(host.status(), ata::kStatusBusy);
    EXPECT_EQ(host.wait_drq(), ata::kStatusReadySeekDrq);
    EXPECT_EQ(host.reason(), ata::kReasonCod);
    EXPECT_EQ(platform.drive().transport().byte_count_limit(), ata::kSignature);
    EXPECT_EQ(platform.drive().transport().features(), ata::kFeaturesPio);
    // Five words keep DRQ up; the sixth takes it away at once.
    for (int k = 0; k < 5; ++k) host.write_word(0);
    EXPECT_EQ(host.status(), ata::kStatusReadySeekDrq);
    host.write_word(0);
    EXPECT_EQ(host.status(), ata::kStatusBusy);
    // The packet is counted when the drive comes out of busy, not when its last word arrives: 0
    // here, 1 after the wait. A test that looks at packets_received() has to wait first.
    EXPECT_EQ(platform.drive().packets_received(), 0u);
    host.wait_not_busy();
    EXPECT_EQ(platform.drive().packets_received(), 1u);
}

// The twelve bytes travel as six 16-bit words: opcode 0x12 goes out as word 0x0012, the allocation
// length 0xFF in byte 4 as 0x00FF and the 0x10 in byte 8 as 0x0010. A drive that took the high
// byte first would hold 0x00, 0x12 at the start.
TEST(SimPacket, PacketWordsArriveEarlierByteLow) {
    SimPlatform platform;
    Host host(platform);
    host.issue(inquiry_packet());
    host.data_in();
    const Packet expected{0x12, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(platform.drive().last_packet(), expected);
}

TEST(SimPacket, InquiryAnswersStandardDataWithTheRomVersionAsRevision) {
    SimPlatform platform;
    Host host(platform);
    host.issue(inquiry_packet());
    // Without DRQ there is no data to take, so the test stops here instead of reading on.
    ASSERT_EQ(host.wait_not_busy(), ata::kStatusReadySeekDrq);
    EXPECT_EQ(host.reason(), kReasonDataIn);
    const DataIn in = host.data_in();
    ASSERT_EQ(in.bytes.size(), kInquiryDataBytes);
    EXPECT_EQ(in.bytes[0], kPeripheralCdRom);
    EXPECT_EQ(in.bytes[1], kInquiryRemovable);
    // The additional length counts the bytes after byte 4 itself, so 36 bytes of data give 31.
    EXPECT_EQ(in.bytes[4], kInquiryDataBytes - 5);
    // Text fields of fixed width: 8 bytes of vendor padded with a space, 16 of product, then 4 of
    // revision up to the end of the data.
    EXPECT_EQ(std::string(in.bytes.begin() + 8, in.bytes.begin() + 16), "ROMBURN ");
    EXPECT_EQ(std::string(in.bytes.begin() + 16, in.bytes.begin() + 32), "SIM CD-ROM QX728");
    EXPECT_EQ(std::string(in.bytes.begin() + 32, in.bytes.end()), "1.00");
    // Status phase: CoD and I/O, DRDY and DSC, no error.
    EXPECT_EQ(host.wait_not_busy(), ata::kStatusReadySeek);
    EXPECT_EQ(host.reason(), kReasonStatus);
    EXPECT_EQ(host.error(), 0x00);
}

// Both the image and the drive's setup name layout N. The version differs from the default drive's
// 1.00, so the answer can only come from this image.
TEST(SimPacket, InquiryRevisionComesFromTheNLayoutFields) {
    image::ImageFields fields;
    fields.version = {'N', '7', '.', '1'};
    SimSetup setup;
    setup.drive.layout = image::Layout::N;
    setup.drive.rom = tools::build_image(image::kImage64K, image::Layout::N, fields);
    SimPlatform platform(std::move(setup));
    Host host(platform);
    host.issue(inquiry_packet());
    const auto bytes = host.data_in().bytes;
    ASSERT_EQ(bytes.size(), kInquiryDataBytes);
    EXPECT_EQ(std::string(bytes.begin() + 32, bytes.end()), "N7.1");
}

// One INQUIRY and the way its answer is cut up. The two lists run in parallel, one entry for each
// DRQ block, and both are empty when no data phase is expected.
struct InquiryShape {
    const char* name;
    Fault fault;
    // Allocation length placed in the packet. It caps the answer: 20 yields 20 of the 36 bytes,
    // 0xFF yields them all.
    std::uint8_t allocation;
    // The host's byte count limit in two halves: 0x14 and 0xEB make 0xEB14, 60180 bytes, far above
    // 36, so that limit does not split the answer.
    std::uint8_t limit_low;
    std::uint8_t limit_high;
    // Counts are in bytes, not words: a block of 36 takes 18 reads of the data register.
    std::vector<std::uint16_t> blocks;
    // Status right after each block's last word.
    std::vector<std::uint8_t> after_block;
};

class SimInquiryShape : public ::testing::TestWithParam<InquiryShape> {};

TEST_P(SimInquiryShape, OffersTheBlocksItShould) {
    const InquiryShape& shape = GetParam();
    SimPlatform platform(with_fault(shape.fault));
    Host host(platform);
    host.issue(inquiry_packet(shape.allocation), shape.limit_low, shape.limit_high);
    const DataIn in = host.data_in();
    EXPECT_EQ(in.block_counts, shape.blocks);
    EXPECT_EQ(in.status_after_block, shape.after_block);
    // The sum is in announced bytes, so a block of 35 must yield 35 bytes although 18 words cross
    // the bus; the pad byte is not handed on as data.
    std::size_t total = 0;
    for (const auto count : shape.blocks) total += count;
    EXPECT_EQ(in.bytes.size(), total);
    // Whatever the shape, even with no data phase at all, the command must end in the same good
    // status.
    EXPECT_EQ(host.wait_not_busy(), ata::kStatusReadySeek);
    EXPECT_EQ(host.reason(), kReasonStatus);
}

// A limit of 16 cuts 36 bytes into 16, 16 and 4. A limit of 17 gives the same cut, because a block
// before the last has to fill whole words and 17 is lowered to 16. With a split by limit or by
// MultiBlock, DRQ is still up after an inner block and gives way to BSY after the last.
// BusyBetweenBlocks shows BSY after every block, so a host that looks for DRQ without waiting
// would miss the next one.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SimInquiryShape,
    ::testing::Values(InquiryShape{"OneBlock", Fault::None, 0xFF, 0x14, 0xEB, {36}, {ata::kStatusBusy}},
                      InquiryShape{"AllocationShorter", Fault::None, 20, 0x14, 0xEB, {20}, {ata::kStatusBusy}},
                      InquiryShape{"AllocationZero", Fault::None, 0, 0x14, 0xEB, {}, {}},
                      InquiryShape{"HostLimit16",
                                   Fault::None,
                                   0xFF,
                                   0x10,
                                   0x00,
                                   {16, 16, 4},
                                   {ata::kStatusReadySeekDrq, ata::kStatusReadySeekDrq, ata::kStatusBusy}},
                      InquiryShape{"HostLimitOddIsEvenedForInnerBlocks",
                                   Fault::None,
                                   0xFF,
                                   0x11,
                                   0x00,
                                   {16, 16, 4},
                                   {ata::kStatusReadySeekDrq, ata::kStatusReadySeekDrq, ata::kStatusBusy}},
                      InquiryShape{"MultiBlock",
                                   Fault::InquiryMultiBlock,
                                   0xFF,
                                   0x14,
                                   0xEB,
                                   {12, 12, 12},
                                   {ata::kStatusReadySeekDrq, ata::kStatusReadySeekDrq, ata::kStatusBusy}},
                      InquiryShape{"OddCount", Fault::InquiryOddCount, 0xFF, 0x14, 0xEB, {35}, {ata::kStatusBusy}},
                      InquiryShape{"BusyBetweenBlocks",
                                   Fault::InquiryBusyBetweenBlocks,
                                   0xFF,
                                   0x14,
                                   0xEB,
                                   {12, 12, 12},
                                   {ata::kStatusBusy, ata::kStatusBusy, ata::kStatusBusy}}),
    CaseName());

TEST(SimPacket, OddCountBlockEndsWithAPadByte) {
    SimPlatform platform(with_fault(Fault::InquiryOddCount));
    Host host(platform);
    host.issue(inquiry_packet());
    ASSERT_EQ(host.wait_not_busy(), ata::kStatusReadySeekDrq);
    ASSERT_EQ(host.byte_count(), 35);
    std::uint16_t last = 0;
    // Seventeen words hold bytes 0 to 33, so the odd last byte needs an eighteenth.
    for (int k = 0; k < 18; ++k) last = host.read_word();
    // Byte 34 ('0' of "1.00") with a pad byte of 0; byte 35 is not sent.
    EXPECT_EQ(last, 0x0030);
    EXPECT_EQ(host.wait_not_busy(), ata::kStatusReadySeek);
}

TEST(SimPacket, UnknownOpcodeIsCheckConditionAndRequestSenseReportsIt) {
    SimPlatform platform;
    Host host(platform);
    host.issue(Packet{0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // DRDY and ERR without DSC, as QEMU's drive ends an unknown opcode.
    EXPECT_EQ(host.wait_not_busy(), ata::kStatusReadyErr);
    // The error register carries the sense key in its upper four bits: key 5 reads as 0x50.
    EXPECT_EQ(host.error(), kSenseIllegalRequest << 4);
    EXPECT_EQ(host.reason(), kReasonStatus);
    EXPECT_EQ(platform.drive().sense(), (Sense{kSenseIllegalRequest, kAscInvalidOpcode, 0}));

    host.issue(request_sense_packet());
    const auto sense = host.data_in().bytes;
    // Sense data in fixed format, 18 bytes: 0x70 in front, key 5 in byte 2, additional length 10
    // in byte 7 (18 less the first 8), and the code pair 0x20, 0x00 in bytes 12 and 13.
    const std::vector<std::uint8_t> expected{0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x20, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(sense, expected);
    EXPECT_EQ(host.wait_not_busy(), ata::kStatusReadySeek);
    // Reporting the sense cleared it.
    host.issue(request_sense_packet());
    const auto again = host.data_in().bytes;
    ASSERT_EQ(again.size(), kSenseDataBytes);
    EXPECT_EQ(again[2], kSenseNone);
    EXPECT_EQ(again[12], kAscNone);
}

// The unknown opcode leaves an illegal-request sense behind. No REQUEST SENSE follows, so only the
// good INQUIRY can have cleared it.
TEST(SimPacket, GoodCommandClearsAnEarlierSense) {
    SimPlatform platform;
    Host host(platform);
    host.issue(Packet{0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    host.wait_not_busy();
    host.issue(inquiry_packet());
    host.data_in();
    host.wait_not_busy();
    EXPECT_EQ(platform.drive().sense(), Sense{});
}

TEST(SimPacket, WithoutPacketDrqTheDriveSitsReadyAndIgnoresData) {
    SimPlatform platform(with_fault(Fault::NoPacketDrq));
    Host host(platform);
    host.select();
    host.packet_command();
    // The wait comes back although DRQ never rose, so a caller has to check the status it returns.
    EXPECT_EQ(host.wait_drq(), ata::kStatusReadySeek);
    // Six words are as many as a whole packet, so a packet count of 0 shows they were dropped and
    // not merely too few.
    for (int k = 0; k < 6; ++k) host.write_word(0x0012);
    host.wait_not_busy();
    EXPECT_EQ(platform.drive().packets_received(), 0u);
    EXPECT_EQ(platform.drive().transport().ignored_data_writes(), 6u);
}

TEST(SimPacket, DataAccessWithoutDrqIsIgnored) {
    SimPlatform platform;
    Host host(platform);
    host.select();
    EXPECT_EQ(host.read_word(), 0);
    host.write_word(0x1234);
    EXPECT_EQ(platform.drive().transport().ignored_data_reads(), 1u);
    EXPECT_EQ(platform.drive().transport().ignored_data_writes(), 1u);
    EXPECT_EQ(platform.drive().packets_received(), 0u);
    // After a whole INQUIRY, further reads find no DRQ.
    host.issue(inquiry_packet());
    host.data_in();
    EXPECT_EQ(host.read_word(), 0);
    // The counter runs on across commands. The reads that emptied the INQUIRY block had DRQ and
    // did not count, so the total goes from 1 to 2.
    EXPECT_EQ(platform.drive().transport().ignored_data_reads(), 2u);
}

TEST(SimPacket, NewPacketAbandonsAnUnfinishedDataIn) {
    SimPlatform platform(with_fault(Fault::InquiryMultiBlock));
    Host host(platform);
    host.issue(inquiry_packet());
    ASSERT_EQ(host.wait_not_busy(), ata::kStatusReadySeekDrq);
    for (int k = 0; k < 6; ++k) host.read_word();  // the first block only
    host.issue(request_sense_packet());
    // Two of the three 12-byte blocks were still owed. The new command must drop them: one block
    // of sense data arrives, with no INQUIRY bytes ahead of it.
    EXPECT_EQ(host.data_in().block_counts, std::vector<std::uint16_t>{kSenseDataBytes});
}

}  // namespace
}  // namespace romburn::test
