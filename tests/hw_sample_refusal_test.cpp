// romburn on real ports refuses a sample image from romburn-mkimage once the
// command line has named it: before the channel is looked at and before the
// first port access, with one line that says what the file is and where
// firmware comes from, and status 0. An image without the mark goes on to
// the channel check and the port grant as before.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/romburn.h"
#include "channel/run_start.h"
#include "image_builder.h"
#include "support/hw_program.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sample_image.h"
#include "support/scripted_platform.h"

namespace romburn::test {
namespace {

using test::PrintTo;

// /proc/ioports with a kernel driver on both IDE channels.
constexpr const char* kHeldIoports =
    "0170-0177 : ata_piix\n"
    "01f0-01f7 : ata_piix\n"
    "0376-0376 : ata_piix\n"
    "03f6-03f6 : ata_piix\n";
constexpr const char* kFreeIoports = "0000-0cf7 : PCI Bus 0000:00\n";

enum class File { Sample, Unmarked, MarkOneByteOff, MarkCutShort, Missing };

std::vector<std::uint8_t> unmarked_image() {
    image::ImageFields fields;
    fields.rom_size = {0x00, 0x40};
    return tools::build_image(65536, image::Layout::Standard, fields, 1);
}

// Writes the case's file as `name` in `dir`: a sample by romburn-mkimage
// itself, or one of the images that carry no whole mark.
void write_case_file(const ImageDir& dir, File file, const std::string& name) {
    if (file == File::Sample) {
        make_sample(dir, {name, "--size", "65536", "--drive", "QX", "--revision", "2.00"});
        return;
    }
    if (file == File::Missing) return;
    auto bytes = with_mark(unmarked_image());
    if (file == File::Unmarked) bytes = unmarked_image();
    if (file == File::MarkOneByteOff) bytes[kSampleMarkBytes - 1] = '!';
    if (file == File::MarkCutShort) bytes.resize(kSampleMarkBytes - 1);
    dir.write(name, bytes);
}

// ---- the run's start, in this process: what it asks of the system

struct StartCase {
    const char* name;
    File file;
    std::vector<std::string> words;  // after "romburn"; the first is the file's name
    const char* ioports;
    std::optional<int> status;  // nullopt: the update may begin
    std::string diagnostics;
    bool channel_read;
    std::vector<std::uint16_t> granted;  // base ports of the channels asked for
};

class StartRunSample : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartRunSample, RefusesASampleBeforeTheChannelAndThePorts) {
    const auto& c = GetParam();
    ImageDir dir;
    write_case_file(dir, c.file, c.words[0]);
    ScriptedPlatform platform;
    Romburn prog(platform, platform);
    bool channel_read = false;
    std::vector<std::uint16_t> granted;
    const hw::RunStart start{[&] {
                                 channel_read = true;
                                 return hw::ChannelEvidence{std::string(c.ioports), {}};
                             },
                             [&](const ata::Channel& channel) -> std::optional<std::string> {
                                 granted.push_back(channel.base);
                                 return std::nullopt;
                             },
                             nullptr, true};
    std::vector<const char*> argv{"romburn"};
    for (const auto& word : c.words) argv.push_back(word.c_str());

    const auto status = hw::start_run(prog, static_cast<int>(argv.size()), argv.data(), platform, start);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(platform.diagnostics, c.diagnostics);
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(channel_read, c.channel_read);
    EXPECT_EQ(granted, c.granted);
    EXPECT_EQ(describe(platform.ports()), "") << "no port access before the update";
}

INSTANTIATE_TEST_SUITE_P(
    Images, StartRunSample,
    ::testing::Values(
        StartCase{"SampleAtTheDefaultPosition",
                  File::Sample,
                  {"SAMPLE.BIN"},
                  kFreeIoports,
                  0,
                  sample_refusal("SAMPLE.BIN"),
                  false,
                  {}},
        StartCase{"SampleWithAnOptionWord",
                  File::Sample,
                  {"new.bin", "/psn"},
                  kFreeIoports,
                  0,
                  sample_refusal("new.bin"),
                  false,
                  {}},
        // The channel is never looked at: the sample is refused, not the channel.
        StartCase{"SampleOnAHeldChannel",
                  File::Sample,
                  {"SAMPLE.BIN", "/PM"},
                  kHeldIoports,
                  0,
                  sample_refusal("SAMPLE.BIN"),
                  false,
                  {}},
        StartCase{"UnmarkedImageGoesOn",
                  File::Unmarked,
                  {"QX200.BIN"},
                  kFreeIoports,
                  std::nullopt,
                  "",
                  true,
                  {ata::kSecondary.base}},
        StartCase{"UnmarkedImageOnAHeldChannel",
                  File::Unmarked,
                  {"QX200.BIN", "/PM"},
                  kHeldIoports,
                  0,
                  "romburn: refused: the kernel driver ata_piix holds the ports 0x1F0-0x1F7, 0x3F6; free the "
                  "channel first (unbind or do not load that driver); nothing was done.\n",
                  true,
                  {}},
        // Only the whole mark makes a sample.
        StartCase{"MarkWithItsLastByteChanged",
                  File::MarkOneByteOff,
                  {"NEAR.BIN", "/PM"},
                  kFreeIoports,
                  std::nullopt,
                  "",
                  true,
                  {ata::kPrimary.base}},
        StartCase{"FileShorterThanTheMark",
                  File::MarkCutShort,
                  {"SHORT.BIN"},
                  kFreeIoports,
                  std::nullopt,
                  "",
                  true,
                  {ata::kSecondary.base}},
        // The image steps report a missing file, as before.
        StartCase{
            "NoSuchFile", File::Missing, {"NONE.BIN"}, kFreeIoports, std::nullopt, "", true, {ata::kSecondary.base}}),
    CaseName{});

// ---- romburn itself, as a person runs it

struct ExecutableCase {
    const char* name;
    File file;
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> env;
    bool refused;  // otherwise the run asks for the ports, which this build aborts
    std::string err_end;
};

class RomburnSample : public ::testing::TestWithParam<ExecutableCase> {};

TEST_P(RomburnSample, RefusesWithoutTouchingAPort) {
    const auto& c = GetParam();
    ImageDir dir;
    write_case_file(dir, c.file, c.words[0]);
    const auto outcome = run_romburn(RomburnBuild::NoPorts, {c.words, dir.path(), c.env, ""});
    EXPECT_EQ(outcome.out, "");
    if (c.refused) {
        ASSERT_TRUE(outcome.exited) << "status " << outcome.status << ": " << outcome.err;
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, c.err_end);
    } else {
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.status, -SIGABRT);
        EXPECT_TRUE(outcome.err.ends_with(c.err_end)) << outcome.err;
    }
}

const std::string kAsksForSecondary = "romburn-noports: ioperm for port 0x170 in a build without port access\n";

INSTANTIATE_TEST_SUITE_P(CommandLines, RomburnSample,
                         ::testing::Values(ExecutableCase{"Sample",
                                                          File::Sample,
                                                          {"SAMPLE.BIN"},
                                                          {{"ROMBURN_FORCE_CHANNEL", "1"}},
                                                          true,
                                                          sample_refusal("SAMPLE.BIN")},
                                           // Whatever this machine's /proc/ioports shows of the primary channel.
                                           ExecutableCase{"SampleOnThePrimaryUnforced",
                                                          File::Sample,
                                                          {"SAMPLE.BIN", "/PSN"},
                                                          {},
                                                          true,
                                                          sample_refusal("SAMPLE.BIN")},
                                           ExecutableCase{"SampleWithAnOverrideThatIsRefused",
                                                          File::Sample,
                                                          {"SAMPLE.BIN"},
                                                          {{"ROMBURN_FORCE_CHANNEL", "maybe"}},
                                                          true,
                                                          sample_refusal("SAMPLE.BIN")},
                                           ExecutableCase{"UnmarkedImage",
                                                          File::Unmarked,
                                                          {"QX200.BIN"},
                                                          {{"ROMBURN_FORCE_CHANNEL", "1"}},
                                                          false,
                                                          kAsksForSecondary}),
                         CaseName{});

// The mark is looked for without waiting on a FIFO that nobody writes: the
// run goes on to the ports (and the image steps then refuse a FIFO).
TEST(RomburnSampleCheck, DoesNotBlockOnAFifo) {
    ImageDir dir;
    ASSERT_EQ(::mkfifo(dir.file("PIPE.BIN").c_str(), 0600), 0);
    const auto outcome = run_program(
        within_deadline({{kRomburnNoPortsPath, "PIPE.BIN"}, dir.path(), {{"ROMBURN_FORCE_CHANNEL", "1"}}, ""}));
    EXPECT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.status, -SIGABRT);
    EXPECT_TRUE(outcome.err.ends_with(kAsksForSecondary)) << outcome.err;
}

}  // namespace
}  // namespace romburn::test
