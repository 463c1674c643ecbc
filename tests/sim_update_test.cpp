// Whole updates through the updater on the simulated PC: the exit status,
// the transcript's verdict lines and the drive's flash afterwards.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "driver/romburn.h"
#include "image/layout.h"
#include "image_builder.h"
#include "sim/sim_platform.h"
#include "support/image_dir.h"

#include <functional>

namespace romburn::sim {
namespace {

struct UpdateCase {
    const char* name;
    std::size_t bytes;
    // Second byte of rom_size in the old and the new image alike; it has to go with `bytes`: 0x40
    // in the 64K cases, 0x80 in the 128K one.
    std::uint8_t rom_size_high;
    image::Layout layout;
    Position at;
    const char* option;  // nullptr: none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UpdateCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }

class SimUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(SimUpdate, WholeUpdateEndsWith64AndTheFlashHoldsTheImage) {
    const UpdateCase& c = GetParam();
    romburn::test::ImageDir dir;
    image::ImageFields old_fields;
    old_fields.rom_size = {0x00, c.rom_size_high};
    old_fields.version = {'1', '.', '1', '1'};
    // Copied after rom_size is set, so the two images agree in every field but the version, and
    // the console lines checked below can tell old firmware from new.
    image::ImageFields new_fields = old_fields;
    new_fields.version = {'2', '.', '2', '2'};
    const auto image = tools::build_image(c.bytes, c.layout, new_fields, 9);
    dir.write("NEW.BIN", image);

    SimSetup setup;
    setup.drive_at = c.at;
    setup.drive.layout = c.layout;
    setup.drive.rom = tools::build_image(c.bytes, c.layout, old_fields, 5);
    setup.drive.timing.restart_ns = 1'200'000'000;
    // The setup is moved from here, so every setting has to be made above this line.
    SimPlatform platform(std::move(setup));
    platform.set_trace_limit(0);
    Romburn romburn(platform);
    std::vector<const char*> argv{"romburn", "NEW.BIN"};
    // With an option argc is 3, as in romburn NEW.BIN /PSN; without one it stays 2, and no null
    // pointer gets into argv.
    if (c.option != nullptr) argv.push_back(c.option);
    const int status = romburn.run(static_cast<int>(argv.size()), argv.data());

    EXPECT_EQ(status, 64) << platform.console();
    EXPECT_TRUE(platform.drive().flash_programmed());
    EXPECT_EQ(platform.drive().flash(), image);
    // A second flash-write packet would fail here even if the flash ended up right.
    EXPECT_EQ(platform.drive().flash_write_packets(), 1u);
    EXPECT_NE(platform.console().find("Old F/W Version =  1.11\n"), std::string::npos) << platform.console();
    // Searched as one string, so the two lines have to follow each other directly.
    EXPECT_NE(platform.console().find("Result F/W Version =  2.22\nFlash Rom Write complete!!\n"), std::string::npos)
        << platform.console();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SimUpdate,
    ::testing::Values(UpdateCase{"Std64K", image::kImage64K, 0x40, image::Layout::Standard, Position::SecondaryMaster, nullptr},
                      UpdateCase{"Std128K", image::kImage128K, 0x80, image::Layout::Standard, Position::SecondaryMaster, nullptr},
                      UpdateCase{"N64KPrimarySlave", image::kImage64K, 0x40, image::Layout::N, Position::PrimarySlave, "/PSN"}),
    [](const ::testing::TestParamInfo<UpdateCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace romburn::sim

namespace romburn::sim {
namespace {

// One fault with the outcome expected of it. The status and `programmed` are separate
// expectations: a run can end with an error status although the flash was written.
struct FaultRun {
    const char* name;
    Fault fault;
    int status;
    bool programmed;
    // Any part of the console text will do; NoPacketDrq gives just the start of a line.
    const char* console_has;
    // Press a key once the drive has reached this point (null: never).
    std::function<bool(const AtapiDrive&)> key_when;
};

void PrintTo(const FaultRun& c, std::ostream* out) { *out << c.name; }

class SimFaultRun : public ::testing::TestWithParam<FaultRun> {};

// Runs a 1.11 to 2.22 update with one fault set in the drive, then compares the exit status, the
// drive's own programmed flag and the console text.
TEST_P(SimFaultRun, UpdaterSeesTheFaultAsTheDriveShowsIt) {
    const FaultRun& c = GetParam();
    romburn::test::ImageDir dir;
    image::ImageFields fields;
    fields.version = {'2', '.', '2', '2'};
    const auto image = tools::build_image(image::kImage64K, image::Layout::Standard, fields, 9);
    dir.write("NEW.BIN", image);
    image::ImageFields old_fields;
    old_fields.version = {'1', '.', '1', '1'};
    SimSetup setup;
    setup.drive.fault = c.fault;
    setup.drive.rom = tools::build_image(image::kImage64K, image::Layout::Standard, old_fields, 5);
    setup.drive.timing.restart_ns = 1'200'000'000;
    SimPlatform platform(std::move(setup));
    platform.set_trace_limit(0);
    // An empty function counts as false, so no key source is set for those cases. The lambda
    // judges the drive as it is at the moment of the call; it holds references to locals, so it
    // must not be called after this test body ends.
    if (c.key_when) platform.set_key_source([&platform, &c] { return c.key_when(platform.drive()); });
    Romburn romburn(platform);
    const char* argv[] = {"romburn", "NEW.BIN"};
    EXPECT_EQ(romburn.run(2, argv), c.status) << platform.console();
    EXPECT_EQ(platform.drive().flash_programmed(), c.programmed);
    if (!c.programmed) {
        // The old ROM is built again because `setup` was moved from; the same fields and seed 5
        // have to give the same bytes.
        EXPECT_EQ(platform.drive().flash(), tools::build_image(image::kImage64K, image::Layout::Standard, old_fields, 5));
    }
    EXPECT_NE(platform.console().find(c.console_has), std::string::npos) << platform.console();
}

// True from the first flash-write packet on, so the key cannot end the run before the drive has
// been sent one.
bool after_flash_packet(const AtapiDrive& drive) { return drive.flash_write_packets() > 0; }
bool after_programming(const AtapiDrive& drive) { return drive.flash_programmed(); }

// 0x40 is the 64 of a full update, so the three inquiry faults spoil at most the old version
// shown, not the update. That version keeps a width of six characters: "  1.11" whole, "   1.1"
// with the last character lost, six spaces when nothing is read. StatusSeekComplete and OverAsk
// end with the same 0xFF and the same message, yet the flash is new in the first and old in the
// second; `programmed` tells them apart. Both runs ended by a key expect status 0, whether the
// flash was written or not.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimFaultRun,
    ::testing::Values(
        FaultRun{"WriteFails", Fault::WriteFails, 0x41, false, "Flash Rom Write 41h ERR!!\n", nullptr},
        FaultRun{"RefusePacket", Fault::RefusePacket, 0x51, false, "Gee! Err! Please,retry! \n", nullptr},
        FaultRun{"StatusIdle", Fault::Status00, 0x40, true, "Result F/W Version =  2.22\n", nullptr},
        FaultRun{"StatusSeekComplete", Fault::Status50, 0xFF, true, "Flash Rom write was not correctly completed.\n", nullptr},
        FaultRun{"OverAsk", Fault::OverAsk, 0xFF, false, "Flash Rom write was not correctly completed.\n", nullptr},
        FaultRun{"InquiryOddCount", Fault::InquiryOddCount, 0x40, true, "Old F/W Version =   1.1\n", nullptr},
        FaultRun{"InquiryMultiBlock", Fault::InquiryMultiBlock, 0x40, true, "Old F/W Version =  1.11\n", nullptr},
        FaultRun{"InquiryBusyBetweenBlocks", Fault::InquiryBusyBetweenBlocks, 0x40, true, "Old F/W Version =      \n", nullptr},
        FaultRun{"BusyAfterPacketUntilKey", Fault::BusyAfterPacket, 0, false, "Executing!\n", after_flash_packet},
        FaultRun{"NoRestartSignatureUntilKey", Fault::NoRestartSignature, 0, true, "Executing!\n", after_programming},
        FaultRun{"NoPacketDrq", Fault::NoPacketDrq, 0, false, "Old ", nullptr}),
    [](const ::testing::TestParamInfo<FaultRun>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace romburn::sim
