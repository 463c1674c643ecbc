// romburn-sim's configuration: environment variables, fault names and the
// file that mirrors the drive's flash, and the executable's refusals.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "image/layout.h"
#include "image_builder.h"
#include "sim_program/rom_file.h"
#include "sim_program/sim_config.h"
#include "support/image_dir.h"

namespace romburn::test {
namespace {

using sim::Fault;
using sim::fault_names;
using sim::kEnvAt;
using sim::kEnvFault;
using sim::kEnvLayout;
using sim::kEnvRom;
using sim::parse_fault;
using sim::Position;
using sim::read_sim_config;
using sim::RomFile;
using sim::SimConfig;

// Stands in for the process environment: a name absent from the map yields a null pointer, as
// getenv does for an unset variable. The pointers lead into the strings held by env, so they are
// good only while the map lives; for a braced argument that is until the end of the calling full
// expression.
std::variant<SimConfig, std::string> config_from(const std::map<std::string, std::string>& env) {
    return read_sim_config([&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    });
}

TEST(SimConfig, DefaultsWithoutVariables) {
    // std::get throws when the variant holds the message instead, so an unexpected refusal fails
    // the test here rather than at the checks below.
    const auto config = std::get<SimConfig>(config_from({}));
    EXPECT_FALSE(config.rom_path.has_value());
    EXPECT_EQ(config.layout, image::Layout::Standard);
    EXPECT_EQ(config.drive_at, Position::SecondaryMaster);
    EXPECT_EQ(config.fault, Fault::None);
}

TEST(SimConfig, ReadsEveryVariable) {
    const auto config = std::get<SimConfig>(
        config_from({{kEnvRom, "/tmp/x.bin"}, {kEnvLayout, "N"}, {kEnvAt, "PS"}, {kEnvFault, "over-ask"}}));
    // An empty optional never equals a string, so this also proves that a path was stored.
    EXPECT_EQ(config.rom_path, "/tmp/x.bin");
    EXPECT_EQ(config.layout, image::Layout::N);
    EXPECT_EQ(config.drive_at, Position::PrimarySlave);
    EXPECT_EQ(config.fault, Fault::OverAsk);
}

TEST(SimConfig, UnknownValuesAreRefusedWithTheVariableNamed) {
    // One variable per map, so env.begin() is the setting at fault: its key must turn up in the
    // message and its value labels a failure.
    const std::map<std::string, std::string> bad[] = {{{kEnvAt, "XM"}}, {{kEnvLayout, "Q"}}, {{kEnvFault, "slow"}}};
    for (const auto& env : bad) {
        const auto result = config_from(env);
        // Must be an ASSERT: the std::get below would throw if the bad value had been accepted.
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << env.begin()->second;
        EXPECT_NE(std::get<std::string>(result).find(env.begin()->first), std::string::npos);
    }
}

TEST(SimFaultNames, EveryNameParsesBackToItsFault) {
    // Written out by hand, so a new fault has to be added here too; FaultTable's tests walk the
    // table itself.
    const Fault all[] = {Fault::None,
                         Fault::WriteFails,
                         Fault::RefusePacket,
                         Fault::BusyAfterPacket,
                         Fault::NoPacketDrq,
                         Fault::OverAsk,
                         Fault::NoRestartSignature,
                         Fault::InquiryMultiBlock,
                         Fault::InquiryOddCount,
                         Fault::InquiryBusyBetweenBlocks,
                         Fault::Status00,
                         Fault::Status50};
    for (const Fault fault : all) {
        EXPECT_EQ(parse_fault(fault_name(fault)), fault) << fault_name(fault);
        EXPECT_NE(fault_names().find(fault_name(fault)), std::string_view::npos);
    }
    // The loop would still pass if a name were respelled everywhere at once. This literal pins one
    // spelling, and the next line shows that case matters: write-fails is a name, its capitals are
    // not.
    EXPECT_EQ(parse_fault("status-0x00"), Fault::Status00);
    EXPECT_FALSE(parse_fault("WRITE-FAILS").has_value());
}

// The sizes are an empty file, one byte to either side of 64 KB, and the two sizes that must load.
// The verdict comes from the variant: a RomFile for a good size, a message for the others and for
// a path that does not exist.
TEST(SimRomFile, LoadsOnlyTheTwoFlashSizes) {
    ImageDir dir;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{65535}, std::size_t{65537}, std::size_t{131072}, std::size_t{65536}}) {
        tools::write_file(dir.file("rom.bin"), std::vector<std::uint8_t>(size, 0xA5));
        const auto loaded = RomFile::open(dir.file("rom.bin"));
        const bool good = size == image::kImage64K || size == image::kImage128K;
        EXPECT_EQ(std::holds_alternative<RomFile>(loaded), good) << size;
    }
    EXPECT_TRUE(std::holds_alternative<std::string>(RomFile::open(dir.file("missing.bin"))));
}

TEST(SimRomFile, ReplaceLeavesOnlyTheNewContents) {
    ImageDir dir;
    tools::write_file(dir.file("rom.bin"), std::vector<std::uint8_t>(65536, 1));
    // Differs from the old file in length and in every byte, so a leftover old byte or a cut tail
    // shows up in the comparison.
    const std::vector<std::uint8_t> contents(131072, 7);
    const auto opened = RomFile::open(dir.file("rom.bin"));
    ASSERT_TRUE(std::holds_alternative<RomFile>(opened));
    EXPECT_EQ(std::get<RomFile>(opened).replace(contents), 0);
    EXPECT_EQ(tools::read_file(dir.file("rom.bin")), contents);
    // A temporary file left beside rom.bin would make this 2.
    EXPECT_EQ(dir.entries(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::string>(RomFile::open(dir.file("no/such/dir.bin"))));
}

// Runs the program through the shell and returns its exit status, or -1 when the shell did not end
// by exiting. env is a raw command prefix, so it may hold assignments or a whole "cd ... &&";
// after a cd, relative paths resolve in the new folder. Nothing is quoted, so the paths must not
// contain blanks or shell characters.
int run_sim(const std::string& env, const std::string& args, const std::string& stderr_file) {
    const std::string command = env + " " + ROMBURN_SIM_PATH + " " + args + " </dev/null >/dev/null 2>" + stderr_file;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SimExecutable, RefusesABadSetupWithStatus2BeforeAnythingRuns) {
    ImageDir dir;
    tools::write_file(dir.file("short.bin"), std::vector<std::uint8_t>(1000, 0));
    const std::string err = dir.file("err.txt");
    const std::string cases[] = {"ROMBURN_SIM_ROM=" + dir.file("short.bin"), "ROMBURN_SIM_AT=XX",
                                 "ROMBURN_SIM_FAULT=slow", "ROMBURN_SIM_LAYOUT=M"};
    for (const std::string& env : cases) {
        EXPECT_EQ(run_sim(env, "IMAGE.BIN", err), 2) << env;
        const auto text = tools::read_file(err);
        // The shell truncates err on every run, so the count covers this case alone: exactly one
        // line of explanation.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << env;
    }
}

TEST(SimExecutable, RomFileFollowsTheFlashOnlyWhenItWasProgrammed) {
    ImageDir dir;
    image::ImageFields fields;
    fields.rom_size = {0x00, 0x80};
    // Both images share these fields except the version, which is changed between the two builds:
    // 3.00 for the image to write, 1.00 for the flash before it.
    fields.version = {'3', '.', '0', '0'};
    const auto image = tools::build_image(image::kImage128K, image::Layout::Standard, fields, 11);
    fields.version = {'1', '.', '0', '0'};
    const auto old_rom = tools::build_image(image::kImage128K, image::Layout::Standard, fields, 12);
    tools::write_file(dir.file("NEW.BIN"), image);
    tools::write_file(dir.file("rom.bin"), old_rom);
    const std::string env = "cd " + dir.file("") + " && ROMBURN_SIM_ROM=rom.bin";
    // The failing run has to come first: it needs rom.bin to hold the old image still, and the
    // successful run below overwrites it. The two are told apart by exit status, 0x41 for the
    // failed write and 0x40 for the good one.
    EXPECT_EQ(run_sim(env + " ROMBURN_SIM_FAULT=write-fails", "NEW.BIN", dir.file("err.txt")), 0x41);
    EXPECT_EQ(tools::read_file(dir.file("rom.bin")), old_rom);
    EXPECT_EQ(run_sim(env, "NEW.BIN", dir.file("err.txt")), 0x40);
    EXPECT_EQ(tools::read_file(dir.file("rom.bin")), image);
}

}  // namespace
}  // namespace romburn::test
