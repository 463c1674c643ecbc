// The vendor flash-write command 0xC7 on the simulated drive at register
// level: the drive's checks of the packet, the data-out blocks, the byte sum,
// programming and the restart with the new firmware, and each fault.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "image/layout.h"
#include "image_builder.h"
#include "support/run_helpers.h"
#include "support/sim_host.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using sim::Fault;
using sim::kAscInvalidFieldInCdb;
using sim::kAscInvalidFieldInParameterList;
using sim::kAscWriteError;
using sim::kInquiryDataBytes;
using sim::kReasonDataOut;
using sim::kReasonStatus;
using sim::kSenseHardwareError;
using sim::kSenseIllegalRequest;
using sim::Packet;
using sim::Sense;
using sim::SimPlatform;
using sim::SimSetup;
using test::PrintTo;

// Three seconds on the platform's clock, used in two ways: to get past a restart that must happen,
// and to show that none follows where the drive must stay as it is.
constexpr std::uint64_t kPastRestartNs = 3'000'000'000;

// Builds the 12-byte packet from the fields of the image itself, so an image with altered fields
// gives a packet the drive has to judge. The sum goes low byte first: 0x1234 becomes 0x34 in byte
// 6 and 0x12 in byte 7. Of the ROM size only the second byte is sent.
Packet flash_packet(std::span<const std::uint8_t> image, image::Layout layout, std::size_t sum_bytes) {
    const image::ImageFields f = image::read_fields(image, layout);
    const std::uint16_t sum = image::byte_sum(image, sum_bytes);
    return Packet{ata::kOpFlashWrite,
                  0x00,
                  f.drive_code[0],
                  f.drive_code[1],
                  0x00,
                  f.rom_size[1],
                  static_cast<std::uint8_t>(sum & 0xFF),
                  static_cast<std::uint8_t>(sum >> 8),
                  f.version[0],
                  f.version[1],
                  f.version[2],
                  f.version[3]};
}

// A drive whose flash holds firmware 1.00, a host attached to it, and an image 2.01 of the same
// size and layout ready to be written. The fields must keep this order, since members are
// initialised as declared: platform is set up from old_rom, and host from platform.
struct Machine {
    std::vector<std::uint8_t> old_rom;
    std::vector<std::uint8_t> image;
    SimPlatform platform;
    Host host;

    Machine(std::size_t bytes, image::Layout layout, Fault fault)
        : old_rom(tools::build_image(bytes, layout, fields_for(bytes, "1.00"), 3)),
          image(tools::build_image(bytes, layout, fields_for(bytes, "2.01"), 4)),
          platform(setup(old_rom, layout, fault)),
          host(platform) {}

    // Static because it runs inside the constructor's initialiser list, before the Machine is
    // complete; what it needs comes in as arguments.
    static SimSetup setup(const std::vector<std::uint8_t>& rom, image::Layout layout, Fault fault) {
        SimSetup s;
        s.drive.rom = rom;
        s.drive.layout = layout;
        s.drive.fault = fault;
        return s;
    }

    // Asks the drive over the bus which firmware it runs, by an INQUIRY whose bytes 32 to 35 hold
    // the revision. A short answer gives an empty string, so the caller's comparison fails instead
    // of reading past the end. The last wait lets the command finish before the caller issues
    // another.
    std::string inquiry_revision() {
        host.issue(inquiry_packet());
        const auto bytes = host.data_in().bytes;
        host.wait_not_busy();
        return bytes.size() >= kInquiryDataBytes ? std::string(bytes.begin() + 32, bytes.begin() + 36) : std::string();
    }
};

struct GoodWrite {
    const char* name;
    std::size_t bytes;
    image::Layout layout;
    Fault fault;
    // The status expected after the last block, which is the one thing the two status faults
    // change; their rows must still program and restart like the others.
    std::uint8_t final_status;
};

class SimFlashWrite : public ::testing::TestWithParam<GoodWrite> {};

TEST_P(SimFlashWrite, TakesTheImageInBlocksProgramsAndRestartsWithTheNewRevision) {
    const GoodWrite& c = GetParam();
    Machine m(c.bytes, c.layout, c.fault);
    EXPECT_EQ(m.inquiry_revision(), "1.00");
    m.host.control(ata::kControlMaskInterrupt);
    m.host.issue(flash_packet(m.image, c.layout, c.bytes));
    EXPECT_EQ(m.host.wait_not_busy(), ata::kStatusReadySeekDrq);
    EXPECT_EQ(m.host.error(), 0x00);
    EXPECT_EQ(m.host.reason(), kReasonDataOut);
    EXPECT_EQ(m.host.byte_count(), ata::kFlashBlockBytes);

    bool dropped = false;
    // 64 is a ceiling on the blocks sent, well above what is needed: 16 blocks for 64 KB and 32
    // for 128 KB. The count returned therefore shows where the drive stopped asking.
    EXPECT_EQ(m.host.data_out(m.image, 64, &dropped), c.bytes / ata::kFlashBlockBytes);
    EXPECT_TRUE(dropped) << "DRQ still set right after a block's last word";
    EXPECT_EQ(m.host.wait_not_busy(), c.final_status);
    EXPECT_EQ(m.host.reason(), kReasonStatus);
    EXPECT_TRUE(m.platform.drive().flash_programmed());
    EXPECT_EQ(m.platform.drive().flash(), m.image);
    EXPECT_EQ(m.platform.drive().image_bytes_received(), c.bytes);
    EXPECT_EQ(m.platform.drive().flash_write_packets(), 1u);

    // The status stays readable for a while, then the drive restarts: BSY
    // with the byte count cleared, later the signature with BSY clear.
    EXPECT_EQ(m.host.status(), c.final_status);
    m.platform.advance(20'000'000);
    EXPECT_EQ(m.host.status(), ata::kStatusBusy);
    EXPECT_EQ(m.host.byte_count(), 0x0000);
    m.platform.advance(kPastRestartNs);
    EXPECT_EQ(m.host.status(), ata::kStatusNoBits);
    EXPECT_EQ(m.host.byte_count(), ata::kSignature);
    // Read through a new command, this shows that the restarted drive answers from the new
    // firmware, which comparing the flash contents alone would not.
    EXPECT_EQ(m.inquiry_revision(), "2.01");
}

INSTANTIATE_TEST_SUITE_P(
    Images, SimFlashWrite,
    ::testing::Values(
        GoodWrite{"Std64K", image::kImage64K, image::Layout::Standard, Fault::None, ata::kStatusReady},
        GoodWrite{"Std128K", image::kImage128K, image::Layout::Standard, Fault::None, ata::kStatusReady},
        GoodWrite{"N64K", image::kImage64K, image::Layout::N, Fault::None, ata::kStatusReady},
        GoodWrite{"NoBits00", image::kImage64K, image::Layout::Standard, Fault::Status00, ata::kStatusNoBits},
        GoodWrite{"ReadySeek50", image::kImage64K, image::Layout::Standard, Fault::Status50, ata::kStatusReadySeek}),
    CaseName());

TEST(SimFlashWriteBlocks, EveryBlockArrivesInFileOrder) {
    Machine m(image::kImage64K, image::Layout::Standard, Fault::None);
    m.host.issue(flash_packet(m.image, image::Layout::Standard, image::kImage64K));
    ASSERT_EQ(m.host.wait_not_busy(), ata::kStatusReadySeekDrq);
    // One word of the first block: DRQ stays while the block is incomplete.
    m.host.write_word(static_cast<std::uint16_t>(m.image[0] | (m.image[1] << 8)));
    // A block is 4096 bytes, or 2048 words, and only one word has gone out so far.
    EXPECT_EQ(m.host.status(), ata::kStatusReadySeekDrq);
    // Starts at the third byte because the first word is already sent. The loop below writes the
    // remaining 4094 bytes as 2047 words, low byte first: bytes 0x12, 0x34 go out as 0x3412.
    std::vector<std::uint8_t> rest(m.image.begin() + 2, m.image.end());
    // Finish the first block by hand, then the others.
    for (std::size_t k = 0; k < ata::kFlashBlockBytes - 2; k += 2) {
        m.host.write_word(static_cast<std::uint16_t>(rest[k] | (rest[k + 1] << 8)));
    }
    // The block's last word turns DRQ into BSY at once, with no time advanced in between.
    EXPECT_EQ(m.host.status(), ata::kStatusBusy);
    const std::span<const std::uint8_t> tail(m.image.data() + ata::kFlashBlockBytes,
                                             m.image.size() - ata::kFlashBlockBytes);
    // The tail begins at the second block, so 15 of the 16 are left.
    EXPECT_EQ(m.host.data_out(tail, 64), 15u);
    EXPECT_EQ(m.host.wait_not_busy(), ata::kStatusReady);
    EXPECT_EQ(m.platform.drive().flash(), m.image);
}

// The drive code and ROM size byte that the packet will carry, set against a drive that holds 64
// KB firmware.
struct Refusal {
    const char* name;
    Fault fault;
    char code0;
    char code1;
    std::uint8_t size_high;
};

class SimFlashRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SimFlashRefusal, RefusesBeforeAnyDataWithErrorBit0) {
    const Refusal& c = GetParam();
    Machine m(image::kImage64K, image::Layout::Standard, c.fault);
    image::ImageFields other_fields = fields_for(image::kImage64K, "2.01");
    other_fields.drive_code = {static_cast<std::uint8_t>(c.code0), static_cast<std::uint8_t>(c.code1)};
    other_fields.rom_size[1] = c.size_high;
    // The packet is computed from this altered image, so its byte sum matches its data and only
    // the chosen fields can be the ground for refusal.
    const auto other = tools::build_image(image::kImage64K, image::Layout::Standard, other_fields, 4);
    m.host.issue(flash_packet(other, image::Layout::Standard, image::kImage64K));
    EXPECT_EQ(m.host.wait_not_busy(), ata::kStatusReadySeekErr);
    // The sense key sits in the upper four bits, with bit 0 set beside it: key 5 gives 0x51. A
    // failure after the data, in SimFlashFailure, reports the key without that bit.
    EXPECT_EQ(m.host.error(), (kSenseIllegalRequest << 4) | ata::kErrorBit0);
    EXPECT_EQ(m.host.reason(), kReasonStatus);
    EXPECT_EQ(m.platform.drive().sense(), (Sense{kSenseIllegalRequest, kAscInvalidFieldInCdb, 0}));
    // Having refused, the drive never asks for data, so not one block is taken.
    EXPECT_EQ(m.host.data_out(other, 16), 0u);
    m.platform.advance(kPastRestartNs);
    // The error status is still there after the time a restart would need, so the drive did not
    // restart.
    EXPECT_EQ(m.host.status(), ata::kStatusReadySeekErr);
    EXPECT_FALSE(m.platform.drive().flash_programmed());
    EXPECT_EQ(m.platform.drive().flash(), m.old_rom);
    EXPECT_EQ(m.platform.drive().flash_write_packets(), 1u);
}

// The first four rows each spoil one property: a wrong code letter, the letters exchanged, the
// size byte of the larger image, and a size one below the right 0x40. The last row sends matching
// values, so only the fault can cause its refusal.
INSTANTIATE_TEST_SUITE_P(Packets, SimFlashRefusal,
                         ::testing::Values(Refusal{"OtherDriveCode", Fault::None, 'Q', 'Y', 0x40},
                                           Refusal{"CodeBytesSwapped", Fault::None, 'X', 'Q', 0x40},
                                           Refusal{"RomSizeFor128K", Fault::None, 'Q', 'X', 0x80},
                                           Refusal{"RomSizeOneUnitShort", Fault::None, 'Q', 'X', 0x3F},
                                           Refusal{"RefuseFault", Fault::RefusePacket, 'Q', 'X', 0x40}),
                         CaseName());

struct FailedWrite {
    const char* name;
    Fault fault;
    // Added to the low sum byte of the packet; 0 leaves the packet correct, so that the fault
    // alone makes the write fail.
    int sum_delta;
    std::uint8_t status;
    Sense sense;
};

class SimFlashFailure : public ::testing::TestWithParam<FailedWrite> {};

TEST_P(SimFlashFailure, ReportsAfterTheDataLeavesTheFlashAndDoesNotRestart) {
    const FailedWrite& c = GetParam();
    Machine m(image::kImage64K, image::Layout::Standard, c.fault);
    Packet cdb = flash_packet(m.image, image::Layout::Standard, image::kImage64K);
    // The cast wraps within the byte: 0xFF plus 1 becomes 0x00 with no carry into byte 7. The sum
    // is wrong either way, which is all the case needs.
    cdb[6] = static_cast<std::uint8_t>(cdb[6] + c.sum_delta);
    m.host.issue(cdb);
    // All 16 blocks are accepted first, because neither failure is reported before the data is
    // complete.
    EXPECT_EQ(m.host.data_out(m.image, 64), 16u);
    EXPECT_EQ(m.host.wait_not_busy(), c.status);
    EXPECT_EQ(m.host.error(), c.sense.key << 4);
    EXPECT_EQ(m.platform.drive().sense(), c.sense);
    // The drive added up the right bytes, so in the mismatch case the error lies in the packet and
    // not in the transfer.
    EXPECT_EQ(m.platform.drive().image_sum_received(), image::byte_sum(m.image, m.image.size()));
    m.platform.advance(kPastRestartNs);
    EXPECT_EQ(m.host.status(), c.status);
    EXPECT_FALSE(m.platform.drive().flash_programmed());
    EXPECT_EQ(m.platform.drive().flash(), m.old_rom);
    // The drive still takes commands after the failure and still answers with the old revision.
    EXPECT_EQ(m.inquiry_revision(), "1.00");
}

// The two failures differ in status as well as in sense: a wrong sum is an illegal request, a
// failed write a hardware error.
INSTANTIATE_TEST_SUITE_P(Failures, SimFlashFailure,
                         ::testing::Values(FailedWrite{"SumMismatch",
                                                       Fault::None,
                                                       1,
                                                       ata::kStatusReadySeekErr,
                                                       {kSenseIllegalRequest, kAscInvalidFieldInParameterList, 0}},
                                           FailedWrite{"WriteFails",
                                                       Fault::WriteFails,
                                                       0,
                                                       ata::kStatusReadyErr,
                                                       {kSenseHardwareError, kAscWriteError, 0}}),
                         CaseName());

TEST(SimFlashFaults, BusyAfterPacketNeverClears) {
    Machine m(image::kImage64K, image::Layout::Standard, Fault::BusyAfterPacket);
    m.host.issue(flash_packet(m.image, image::Layout::Standard, image::kImage64K));
    m.platform.advance(kPastRestartNs);
    // wait_not_busy gives back the last status even when BSY does not clear, so a busy result here
    // means that its wait ran out. The time advanced beforehand rules out a drive that is merely
    // slow.
    EXPECT_EQ(m.host.wait_not_busy(), ata::kStatusBusy);
    EXPECT_EQ(m.platform.drive().flash_write_packets(), 1u);
}

TEST(SimFlashFaults, OverAskWantsOneBlockMoreAndWaitsWithDrq) {
    Machine m(image::kImage64K, image::Layout::Standard, Fault::OverAsk);
    m.host.issue(flash_packet(m.image, image::Layout::Standard, image::kImage64K));
    // The limit of 16 stops the host after the whole image, leaving the drive's extra request
    // unanswered for the checks below.
    EXPECT_EQ(m.host.data_out(m.image, 16), 16u);
    EXPECT_EQ(m.host.wait_not_busy(), ata::kStatusReadySeekDrq);
    EXPECT_EQ(m.host.reason(), kReasonDataOut);
    EXPECT_EQ(m.host.byte_count(), ata::kFlashBlockBytes);
    // Answers the extra request with one more block, taken from the start of the image again. The
    // drive accepts the words but drops them: the last check counts 4096 / 2 = 2048 ignored
    // writes, and DRQ stays set.
    EXPECT_EQ(m.host.data_out(m.image, 1), 1u);
    m.platform.advance(kPastRestartNs);
    EXPECT_EQ(m.host.status(), ata::kStatusReadySeekDrq);
    EXPECT_FALSE(m.platform.drive().flash_programmed());
    EXPECT_EQ(m.platform.drive().transport().ignored_data_writes(), ata::kFlashBlockBytes / 2);
}

TEST(SimFlashFaults, NoRestartSignatureLeavesTheByteCountCleared) {
    Machine m(image::kImage64K, image::Layout::Standard, Fault::NoRestartSignature);
    m.host.issue(flash_packet(m.image, image::Layout::Standard, image::kImage64K));
    m.host.data_out(m.image, 16);
    EXPECT_EQ(m.host.wait_not_busy(), ata::kStatusReady);
    m.platform.advance(kPastRestartNs);
    // BSY has cleared as after a normal restart, but the byte count stays 0 where a good write
    // ends with kSignature. The flash is programmed all the same, so only the sign of the restart
    // is absent.
    EXPECT_EQ(m.host.status(), ata::kStatusNoBits);
    EXPECT_EQ(m.host.byte_count(), 0x0000);
    EXPECT_TRUE(m.platform.drive().flash_programmed());
}

}  // namespace
}  // namespace romburn::test
