// The completion check after the transfer: one Status read after a select,
// compared as a whole byte; and the whole update on the simulated PC for
// each row of that check, as the drive's faults lead to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_builder.h"
#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/registers.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"
#include "support/sim_host.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using image::Layout;
using sim::Fault;
using test::PrintTo;

using namespace secondary;  // the drive at its default position

constexpr const char* kNotCompleted = "Flash Rom write was not correctly completed.\n";

// ---- the check on a scripted Status

struct OtherStatusCase {
    const char* name;
    std::uint8_t status;
};

class OtherFinalStatus : public ::testing::TestWithParam<OtherStatusCase> {};

// Any value but 0x00, 0x40, 0x41 and 0x51: one message, 0xFF, and nothing
// more on the ports than the select and the one Status read.
TEST_P(OtherFinalStatus, ReportsIncompleteWriteWithoutSense) {
    const auto& c = GetParam();
    ScriptedPlatform platform;
    auto program = program_for(platform);
    platform.script(kStatus, {c.status, ata::kStatusReady});

    EXPECT_EQ(run_end([&] { run_state(program).result_disp(); }), std::nullopt);
    EXPECT_EQ(platform.trace,
              (std::vector<trace::Event>{out8(kDriveHead, ata::kSelectMaster), in8(kStatus, c.status)}));
    EXPECT_EQ(platform.console, kNotCompleted);
    EXPECT_EQ(run_state(program).result, kExitNotCompleted);
}

INSTANTIATE_TEST_SUITE_P(
    Values, OtherFinalStatus,
    ::testing::Values(
        OtherStatusCase{"ReadySeek50", ata::kStatusReadySeek}, OtherStatusCase{"ErrAlone01", ata::kStatusErr},
        OtherStatusCase{"ReadyDrq48", ata::kStatusDrdy | ata::kStatusDrq},
        OtherStatusCase{"ReadySeekDrq58", ata::kStatusReadySeekDrq}, OtherStatusCase{"Busy80", ata::kStatusBusy},
        OtherStatusCase{"BusyReadyC0", ata::kStatusBusy | ata::kStatusReady}, OtherStatusCase{"Ready42", 0x42},
        OtherStatusCase{"SeekErr11", ata::kStatusDsc | ata::kStatusErr}, OtherStatusCase{"Ready61", 0x61},
        OtherStatusCase{"ReadySeekErrDrq59", ata::kStatusReadySeekErr | ata::kStatusDrq}),
    CaseName());

// The device select before the read follows the device letter.
TEST(FinalStatus, SlaveIsSelectedBeforeTheRead) {
    ScriptedPlatform platform;
    auto program = program_for(platform, "/PS");
    const std::uint16_t drive_head = ata::kPrimary.port(ata::kOffsetDriveHead);
    const std::uint16_t status = ata::kPrimary.port(ata::kOffsetStatusCommand);
    platform.script(status, {ata::kStatusReadySeek});
    run_state(program).result_disp();
    EXPECT_EQ(platform.trace,
              (std::vector<trace::Event>{out8(drive_head, ata::kSelectSlave), in8(status, ata::kStatusReadySeek)}));
}

// ---- whole updates on the simulated PC, one per row of the check

const std::string kIllegalRequestDump = "7000 0500 0000 000a 0000 0000 2400 0000 0000 \n";
const std::string kWriteErrorDump = "7000 0400 0000 000a 0000 0000 0c00 0000 0000 \n";
const std::string kErrorBitWarning = "Gee! Err! Please,retry! \n";
const std::string kIllegalRequestNote =
    "the drive reports: Illegal Request: Invalid field in cdb (ASC 24h, ASCQ 00h)\n";
const std::string kWriteErrorNote = "the drive reports: Hardware Error: Write error (ASC 0Ch, ASCQ 00h)\n";

struct CompletionRow {
    const char* name;
    Layout layout;
    std::size_t bytes;
    Fault fault;
    std::array<std::uint8_t, 2> image_drive_code;  // "QX" is the drive's own
    int status;
    std::string report;                 // after "Executing!\n"
    std::vector<std::uint8_t> opcodes;  // INQUIRY, 0xC7, then INQUIRY or REQUEST SENSE when the row sends one
    bool image_sent;                    // the whole image went out after the flash-write packet
    bool programmed;
    std::uint8_t final_status;  // the Status the completion check read
    std::string sense_note;     // the decoded sense line of the two error rows
};

class CompletionRowUpdate : public ::testing::TestWithParam<CompletionRow> {};

TEST_P(CompletionRowUpdate, EndsWithTheRowsReportAndStatus) {
    const CompletionRow& c = GetParam();
    ImageDir dir;
    image::ImageFields fields = fields_for(c.bytes, "3.02");
    fields.drive_code = c.image_drive_code;
    const auto image = tools::build_image(c.bytes, c.layout, fields, 8);
    dir.write(kImageName, image);
    const auto rom = tools::build_image(c.bytes, c.layout, fields_for(c.bytes, "1.00"), 21);
    sim::SimPlatform platform(drive_setup(rom, c.layout, c.fault));
    auto program = program_for(platform, c.layout == Layout::N ? "/SMN" : nullptr);

    EXPECT_EQ(program->update(), c.status);

    EXPECT_EQ(platform.console(), console_to_executing("1.00") + c.report);
    // A drive that asked for the whole image and then failed may hold part of it.
    const unsigned blocks = c.bytes == image::kImage128K ? 32 : 16;
    const auto failed = c.image_sent ? std::optional<BlocksTaken>(BlocksTaken{blocks, blocks}) : std::nullopt;
    EXPECT_EQ(platform.diagnostics(), with_name("romburn-sim", completion_notes(c.final_status, c.sense_note, failed)));
    EXPECT_EQ(opcodes_sent(platform, ata::kSecondary), c.opcodes);
    for (const auto& packet : packets_sent(platform, ata::kSecondary)) {
        if (packet[0] == ata::kOpInquiry) {
            EXPECT_EQ(packet, inquiry_packet());
        } else if (packet[0] == ata::kOpRequestSense) {
            EXPECT_EQ(packet, request_sense_packet());
        }
    }
    EXPECT_EQ(image_sent(platform, ata::kSecondary), c.image_sent ? image : std::vector<std::uint8_t>{});
    EXPECT_EQ(platform.drive().flash_programmed(), c.programmed);
    EXPECT_EQ(platform.drive().flash(), c.programmed ? image : rom);
    // Device Control gets the interrupt mask once, after the image steps.
    EXPECT_EQ(control_writes(platform, ata::kSecondary), std::vector<std::uint8_t>{ata::kControlMaskInterrupt});
    EXPECT_TRUE(platform.bus_violations().empty());
}

constexpr std::array<std::uint8_t, 2> kOwnCode{'Q', 'X'};
const std::vector<std::uint8_t> kInquiryAgain{ata::kOpInquiry, ata::kOpFlashWrite, ata::kOpInquiry};
const std::vector<std::uint8_t> kSenseAfter{ata::kOpInquiry, ata::kOpFlashWrite, ata::kOpRequestSense};
const std::vector<std::uint8_t> kNothingAfter{ata::kOpInquiry, ata::kOpFlashWrite};

INSTANTIATE_TEST_SUITE_P(
    Rows, CompletionRowUpdate,
    ::testing::Values(
        CompletionRow{"Ready40", Layout::Standard, image::kImage64K, Fault::None, kOwnCode, 64,
                      completion_report("3.02"), kInquiryAgain, true, true, ata::kStatusReady, ""},
        CompletionRow{"NoBits00IsSuccess", Layout::Standard, image::kImage64K, Fault::Status00, kOwnCode, 64,
                      completion_report("3.02"), kInquiryAgain, true, true, ata::kStatusNoBits, ""},
        CompletionRow{"WriteFails41", Layout::Standard, image::kImage64K, Fault::WriteFails, kOwnCode, 65,
                      "Flash Rom Write 41h ERR!!\n" + kSenseDumpHead + kWriteErrorDump, kSenseAfter, true, false,
                      ata::kStatusReadyErr, kWriteErrorNote},
        CompletionRow{"RefusedPacket51", Layout::Standard, image::kImage64K, Fault::RefusePacket, kOwnCode, 81,
                      kErrorBitWarning + "Flash Rom Write 51h ERR!!\n" + kSenseDumpHead + kIllegalRequestDump,
                      kSenseAfter, false, false, ata::kStatusReadySeekErr, kIllegalRequestNote},
        CompletionRow{"RefusedPacket51N128K", Layout::N, image::kImage128K, Fault::RefusePacket, kOwnCode, 81,
                      kErrorBitWarning + "Flash Rom Write 51h ERR!!\n" + kSenseDumpHead + kIllegalRequestDump,
                      kSenseAfter, false, false, ata::kStatusReadySeekErr, kIllegalRequestNote},
        CompletionRow{"OtherDriveCode51",
                      Layout::Standard,
                      image::kImage64K,
                      Fault::None,
                      {'Z', 'Y'},
                      81,
                      kErrorBitWarning + "Flash Rom Write 51h ERR!!\n" + kSenseDumpHead + kIllegalRequestDump,
                      kSenseAfter,
                      false,
                      false,
                      ata::kStatusReadySeekErr,
                      kIllegalRequestNote},
        CompletionRow{"ReadySeek50IsNotSuccess", Layout::Standard, image::kImage64K, Fault::Status50, kOwnCode, 255,
                      kNotCompleted, kNothingAfter, true, true, ata::kStatusReadySeek, ""},
        // The drive asks for a 17th block of a 64 KB image, gets none and still shows DRQ.
        CompletionRow{"DriveAsksPastTheImage", Layout::Standard, image::kImage64K, Fault::OverAsk, kOwnCode, 255,
                      kNotCompleted, kNothingAfter, true, false, ata::kStatusReadySeekDrq, ""}),
    CaseName());

}  // namespace
}  // namespace romburn::test
