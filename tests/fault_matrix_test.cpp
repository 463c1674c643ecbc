// Every way a run on the simulated PC can go wrong, in two tables: each
// named fault of the drive in both image layouts and both flash sizes, and
// each defect of the image file. Every row checks the flash invariant: the
// drive's flash is its old ROM or exactly the image, never anything else,
// and the run ends with 64 only when it is the image. Every row also checks
// the status, how the transcript ends, and that no access left the channel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/romburn.h"
#include "image/layout.h"
#include "image_builder.h"
#include "sim/fault.h"
#include "sim/sim_platform.h"
#include "support/image_dir.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

namespace fs = std::filesystem;
using image::Layout;
using sim::Fault;

constexpr const char* kImageName = "IMAGE.BIN";
// A drive that hangs is ended by a key at this port access; a whole 128 KB
// update makes far fewer.
constexpr std::size_t kKeyAtAccess = 1'000'000;

const std::string kBeforeImage = kBanner + "Old F/W Version =  1.00\nCalculating!\n";

struct Outcome {
    int status = -1;
    std::string console;
    std::string diagnostics;
    std::vector<std::uint8_t> flash;
    bool programmed = false;
    bool ports_on_channel = true;
    bool bus_clean = true;
    bool data2_untouched = true;
};

// One whole run: the drive (its old ROM, layout, fault) at secondary master,
// the program with its option word, the image already in the folder.
Outcome run_update(const std::vector<std::uint8_t>& old_rom, Layout layout, Fault fault) {
    sim::SimSetup setup;
    setup.drive.rom = old_rom;
    setup.drive.layout = layout;
    setup.drive.fault = fault;
    sim::SimPlatform platform(std::move(setup));
    platform.press_key_at(kKeyAtAccess);
    auto program = std::make_unique<Romburn>(platform, platform);
    std::vector<const char*> argv{"romburn", kImageName};
    if (layout == Layout::N) argv.push_back("/SMN");

    Outcome outcome;
    outcome.status = program->run(static_cast<int>(argv.size()), argv.data());
    outcome.console = platform.console();
    outcome.diagnostics = platform.diagnostics();
    outcome.flash = platform.drive().flash();
    outcome.programmed = platform.drive().flash_programmed();
    for (const auto& access : platform.trace()) {
        const bool port = access.kind != trace::Kind::KbHit && access.kind != trace::Kind::Time;
        if (port && !ata::kSecondary.owns(access.port)) outcome.ports_on_channel = false;
    }
    outcome.bus_clean = platform.bus_violations().empty();
    if (run_state(program).rom_size != image::kRomSize128K) {
        outcome.data2_untouched = std::all_of(run_state(program).data2.begin(), run_state(program).data2.end(),
                                              [](std::uint8_t b) { return b == 0; });
    }
    return outcome;
}

// The invariant every row holds, whatever else it expects.
void expect_flash_invariant(const Outcome& outcome, const std::vector<std::uint8_t>& old_rom,
                            const std::vector<std::uint8_t>& image) {
    const bool is_old = outcome.flash == old_rom;
    const bool is_image = outcome.flash == image;
    EXPECT_TRUE(is_old || is_image) << "the flash is neither the old ROM nor the image";
    if (outcome.status == kExitWriteComplete) {
        EXPECT_TRUE(is_image) << "64 without the image in the flash";
    }
    if (!is_old) {
        EXPECT_TRUE(outcome.programmed);
    }
    EXPECT_TRUE(outcome.ports_on_channel) << "an access outside the secondary channel";
    EXPECT_TRUE(outcome.bus_clean);
    EXPECT_TRUE(outcome.data2_untouched) << "a store reached data2 of a 64 KB image";
}

// ---- every named fault x {standard, N} x {64 KB, 128 KB}

struct FaultOutcome {
    int status;
    bool programmed;   // the flash holds the image at the end
    std::string tail;  // how the transcript ends
    std::string note;  // words of the note on standard error that says how the run ended
};

const std::string kComplete = "Flash Rom Write complete!!\n\n\n";
const std::string kTookIt40 = "status 40h: it took the new firmware";
const std::string kNotConfirmed40 = "status 40h and restarted, but it reports version";

// What each fault leads to, in every layout and size.
const std::map<Fault, FaultOutcome>& fault_outcomes() {
    static const std::map<Fault, FaultOutcome> outcomes{
        {Fault::None, {64, true, kComplete, kTookIt40}},
        {Fault::WriteFails, {65, false, "0c00 0000 0000 \n", "so its firmware may be incomplete"}},
        {Fault::RefusePacket, {81, false, "2400 0000 0000 \n", "so its firmware is unchanged"}},
        {Fault::BusyAfterPacket,
         {0, false, "Executing!\n", "a key ended the run while it was waiting for the drive to take the flash-write"}},
        {Fault::NoPacketDrq, {0, false, kBanner + "Old ", "The drive did not raise DRQ within 10 seconds"}},
        {Fault::OverAsk,
         {255, false, "Flash Rom write was not correctly completed.\n", "status 58h, which reports neither"}},
        {Fault::NoRestartSignature, {0, true, "Executing!\n", "the flash-write command had gone out"}},
        {Fault::InquiryMultiBlock, {64, true, kComplete, kTookIt40}},
        // The restarted drive's INQUIRY came garbled, so its revision does not
        // confirm the image's version: the flash holds it, the run cannot say so.
        {Fault::InquiryOddCount, {64, true, kComplete, kNotConfirmed40}},
        {Fault::InquiryBusyBetweenBlocks, {64, true, kComplete, kNotConfirmed40}},
        {Fault::Status00, {64, true, kComplete, "status 00h: it took the new firmware"}},
        {Fault::Status50,
         {255, true, "Flash Rom write was not correctly completed.\n", "status 50h, which reports neither"}},
    };
    return outcomes;
}

struct FaultCase {
    std::string name;
    Fault fault;
    Layout layout;
    std::size_t bytes;
};

std::vector<FaultCase> fault_cases() {
    std::vector<FaultCase> cases;
    for (const sim::FaultRow& row : sim::fault_table()) {
        for (const Layout layout : {Layout::Standard, Layout::N}) {
            for (const std::size_t bytes : {std::size_t{image::kImage64K}, std::size_t{image::kImage128K}}) {
                std::string name(row.name);
                for (char& c : name) {
                    if (c == '-') c = '_';
                }
                name += layout == Layout::N ? "_N" : "_Standard";
                name += bytes == image::kImage128K ? "_128K" : "_64K";
                cases.push_back({name, row.fault, layout, bytes});
            }
        }
    }
    return cases;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, FlashIsTheOldRomOrTheImageAndTheRunEndsAsTheFaultSays) {
    const FaultCase& c = GetParam();
    const auto expected = fault_outcomes().find(c.fault);
    ASSERT_NE(expected, fault_outcomes().end()) << "no expected outcome for this fault";
    ImageDir dir;
    const auto old_rom = tools::build_image(c.bytes, c.layout, fields_for(c.bytes, "1.00"), 21);
    const auto image = tools::build_image(c.bytes, c.layout, fields_for(c.bytes, "2.31"), 33);
    dir.write(kImageName, image);

    const Outcome outcome = run_update(old_rom, c.layout, c.fault);

    expect_flash_invariant(outcome, old_rom, image);
    EXPECT_EQ(outcome.status, expected->second.status);
    EXPECT_EQ(outcome.flash == image, expected->second.programmed);
    EXPECT_TRUE(outcome.console.ends_with(expected->second.tail)) << outcome.console;
    EXPECT_NE(outcome.diagnostics.find(expected->second.note), std::string::npos) << outcome.diagnostics;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(fault_cases()), CaseName());

TEST(FaultMatrixTable, EveryFaultHasItsExpectedOutcome) {
    for (const sim::FaultRow& row : sim::fault_table()) {
        EXPECT_EQ(fault_outcomes().count(row.fault), 1u) << row.name;
    }
    EXPECT_EQ(fault_outcomes().size(), sim::fault_table().size());
}

// ---- every defect of the image file

struct ImageDefect {
    const char* name;
    Layout layout;
    std::size_t flash_bytes;
    // Makes IMAGE.BIN (or leaves it out) in the folder.
    std::function<void(const fs::path& dir, Layout layout)> make;
    int status;
    std::string tail;  // how the transcript ends
};

using test::PrintTo;

// A file of `bytes` bytes with the fields of the layout where it reaches
// them: drive code QX, the ROM size word 0x(size_high)00, version 2.31.
std::function<void(const fs::path&, Layout)> file_of(std::size_t bytes, std::uint8_t size_high,
                                                     std::array<std::uint8_t, 2> code = {'Q', 'X'}) {
    return [=](const fs::path& dir, Layout layout) {
        image::ImageFields f = fields_for(0, "2.31");
        f.rom_size = {0x00, size_high};
        f.drive_code = code;
        tools::write_file((dir / kImageName).string(), tools::build_image(bytes, layout, f, 44));
    };
}

const std::string kRefused51 = "Flash Rom Write 51h ERR!!\n" + std::string("\x1b[3;1H");

class ImageDefectMatrix : public ::testing::TestWithParam<ImageDefect> {};

TEST_P(ImageDefectMatrix, FlashStaysTheOldRom) {
    const ImageDefect& c = GetParam();
    ImageDir dir;
    const auto old_rom = tools::build_image(c.flash_bytes, c.layout, fields_for(c.flash_bytes, "1.00"), 21);
    c.make(dir.path(), c.layout);

    const Outcome outcome = run_update(old_rom, c.layout, Fault::None);

    expect_flash_invariant(outcome, old_rom, old_rom);
    EXPECT_EQ(outcome.flash, old_rom);
    EXPECT_FALSE(outcome.programmed);
    EXPECT_EQ(outcome.status, c.status);
    if (c.status == 0) {
        EXPECT_EQ(outcome.console, kBeforeImage + c.tail);
    } else {
        EXPECT_NE(outcome.console.find(c.tail), std::string::npos) << outcome.console;
    }
}

const std::string kOpenError = " binary file open error.\n";
const std::string kDriveCode = "Different type drive.\n";
const std::string kRomSize = "Invalid parameter(rom size) in CDB.\n";
const std::string kVersion = "Invalid parameter(rom version) in CDB.\n";
const std::string kSum = "Invalid parameter(sum check) in CDB.\n";
const std::string kFirstLoad = "first 64Kbyte data read error. \n";

INSTANTIATE_TEST_SUITE_P(
    Defects, ImageDefectMatrix,
    ::testing::Values(
        // Not a file the program can read.
        ImageDefect{"Missing", Layout::Standard, 65536, [](const fs::path&, Layout) {}, 0, kOpenError},
        ImageDefect{"FifoWithoutWriter", Layout::Standard, 65536,
                    [](const fs::path& d, Layout) { ::mkfifo((d / kImageName).c_str(), 0600); }, 0, kOpenError},
        ImageDefect{"Directory", Layout::Standard, 65536,
                    [](const fs::path& d, Layout) { fs::create_directory(d / kImageName); }, 0, kOpenError},
        ImageDefect{"EndlessDevice", Layout::Standard, 65536,
                    [](const fs::path& d, Layout) { fs::create_symlink("/dev/zero", d / kImageName); }, 0, kOpenError},
        // Short at each field, standard layout (0xFFC6 size, 0xFFC8 version, 0xFFCC drive code).
        ImageDefect{"StdEmpty", Layout::Standard, 65536, file_of(0, 0x40), 0, kDriveCode},
        ImageDefect{"StdDriveCodeOneByteShort", Layout::Standard, 65536, file_of(65485, 0x40), 0, kDriveCode},
        ImageDefect{"StdFieldsWholeSumShort", Layout::Standard, 65536, file_of(65486, 0x40), 0, kSum},
        ImageDefect{"StdSumShortByOne", Layout::Standard, 65536, file_of(65535, 0x40), 0, kSum},
        ImageDefect{"StdRomSizeZeroLoadShort", Layout::Standard, 65536, file_of(65535, 0x00), 0, kFirstLoad},
        ImageDefect{"StdRomSizeZeroLoadShortByTwo", Layout::Standard, 65536, file_of(65534, 0x00), 0, kFirstLoad},
        ImageDefect{"Std128KSumShortByOne", Layout::Standard, 131072, file_of(131071, 0x80), 0, kSum},
        ImageDefect{"Std128KOnlyHalf", Layout::Standard, 131072, file_of(65536, 0x80), 0, kSum},
        ImageDefect{"StdRomSizeC000SumShort", Layout::Standard, 65536, file_of(196607, 0xC0), 0, kSum},
        // Short at each field, N layout (0xDFEE drive code, 0xDFF0 size, 0xDFF2 version).
        ImageDefect{"NDriveCodeOneByteShort", Layout::N, 65536, file_of(57327, 0x37), 0, kDriveCode},
        ImageDefect{"NRomSizeShortByTwo", Layout::N, 65536, file_of(57328, 0x37), 0, kRomSize},
        ImageDefect{"NRomSizeShortByOne", Layout::N, 65536, file_of(57329, 0x37), 0, kRomSize},
        ImageDefect{"NVersionShortByFour", Layout::N, 65536, file_of(57330, 0x37), 0, kVersion + kFirstLoad},
        ImageDefect{"NVersionShortByOne", Layout::N, 65536, file_of(57333, 0x37), 0, kVersion + kFirstLoad},
        ImageDefect{"NFieldsWholeLoadShort", Layout::N, 65536, file_of(57334, 0x37), 0, kFirstLoad},
        ImageDefect{"N128KSumShortByOne", Layout::N, 131072, file_of(131071, 0x80), 0, kSum},
        // Read whole, but not an image this drive takes: refused before any data moves.
        ImageDefect{"OtherDriveCode", Layout::Standard, 65536, file_of(65536, 0x40, {'Z', 'Y'}), 81, kRefused51},
        ImageDefect{"NOtherDriveCode", Layout::N, 131072, file_of(131072, 0x80, {'Q', 'Y'}), 81, kRefused51},
        ImageDefect{"Image128KForFlash64K", Layout::Standard, 65536, file_of(131072, 0x80), 81, kRefused51},
        ImageDefect{"Image64KForFlash128K", Layout::Standard, 131072, file_of(131072, 0x40), 81, kRefused51},
        // The byte sum covers 1,024 bytes while 65,536 are sent: the sum and
        // the announced size disagree with what the drive would receive.
        ImageDefect{"SumOverPartOfTheImage", Layout::Standard, 65536, file_of(65536, 0x01), 81, kRefused51},
        ImageDefect{"RomSizeC000SumPastTheImage", Layout::Standard, 65536, file_of(196608, 0xC0), 81, kRefused51}),
    CaseName());

}  // namespace
}  // namespace romburn::test
