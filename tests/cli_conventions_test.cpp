// --help, -h and --version on every program: recognised only as the whole
// first argument and before anything else happens. The updater's help is
// its usage screen byte for byte, touching no port; every other first
// argument, ./-h included, stays the image name it always was.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/program_info.h"
#include "driver/help_version.h"
#include "image_builder.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/scripted_platform.h"
#include "support/text_match.h"
#include "support/usage_screen.h"
#ifdef ROMBURN_NOPORTS_PATH
#include "support/hw_program.h"
#endif

namespace romburn::test {
namespace {

using test::PrintTo;

// ---- recognition

struct RequestCase {
    const char* name;
    std::vector<const char*> argv;
    std::optional<ProgramRequest> request;
};

class ProgramRequestWords : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ProgramRequestWords, OnlyTheWholeFirstArgumentCounts) {
    const auto& c = GetParam();
    EXPECT_EQ(program_request(static_cast<int>(c.argv.size()), c.argv.data()), c.request);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ProgramRequestWords,
    ::testing::Values(RequestCase{"Help", {"romburn", "--help"}, ProgramRequest::Help},
                      RequestCase{"ShortHelp", {"romburn", "-h"}, ProgramRequest::Help},
                      RequestCase{"Version", {"romburn", "--version"}, ProgramRequest::Version},
                      RequestCase{"HelpBeforeMoreWords", {"romburn", "--help", "NEW.BIN", "/PM"}, ProgramRequest::Help},
                      RequestCase{"NoArgument", {"romburn"}, std::nullopt},
                      RequestCase{"ImageName", {"romburn", "NEW.BIN"}, std::nullopt},
                      RequestCase{"ImageNamedMinusH", {"romburn", "./-h"}, std::nullopt},
                      RequestCase{"UpperCaseHelp", {"romburn", "--HELP"}, std::nullopt},
                      RequestCase{"UpperCaseH", {"romburn", "-H"}, std::nullopt},
                      RequestCase{"LongerWord", {"romburn", "--helpme"}, std::nullopt},
                      RequestCase{"DosNameWithDash", {"romburn", "-h.bin"}, std::nullopt},
                      RequestCase{"SlashQuestionIsTheCoresOwn", {"romburn", "/?"}, std::nullopt},
                      RequestCase{"HelpAsSecondWord", {"romburn", "NEW.BIN", "--help"}, std::nullopt},
                      RequestCase{"VersionAsSecondWord", {"romburn", "NEW.BIN", "--version"}, std::nullopt}),
    CaseName{});

TEST(ProgramVersion, IsThreeNumbersAndEndsTheVersionLine) {
    EXPECT_TRUE(full_match(kProgramVersion, "[0-9]+\\.[0-9]+\\.[0-9]+")) << kProgramVersion;
    EXPECT_EQ(version_line("romburn-info"), std::string("romburn-info ") + kProgramVersion + "\n");
}

// ---- the updater's answer, on a platform that records every access

TEST(ProgramRequestAnswer, HelpIsTheUsageScreenAndTouchesNoPort) {
    for (const char* word : {"--help", "-h"}) {
        ScriptedPlatform platform;
        const char* argv[] = {"romburn", word};
        EXPECT_EQ(answer_program_request("romburn", 2, argv, platform), 0) << word;
        EXPECT_EQ(platform.console, usage_screen()) << word;
        EXPECT_EQ(platform.diagnostics, kUsageNote) << word;
        EXPECT_EQ(describe(platform.trace), "") << word;
    }
}

TEST(ProgramRequestAnswer, VersionIsOneLineAndTouchesNoPort) {
    ScriptedPlatform platform;
    const char* argv[] = {"romburn-sim", "--version"};
    EXPECT_EQ(answer_program_request("romburn-sim", 2, argv, platform), 0);
    EXPECT_EQ(platform.console, std::string("romburn-sim ") + ROMBURN_VERSION + "\n");
    EXPECT_EQ(describe(platform.trace), "");
}

TEST(ProgramRequestAnswer, AnyOtherFirstArgumentIsLeftAlone) {
    ScriptedPlatform platform;
    const char* argv[] = {"romburn", "./-h", "/SS"};
    EXPECT_EQ(answer_program_request("romburn", 3, argv, platform), std::nullopt);
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(describe(platform.trace), "");
}

// ---- every executable, run as a user would

struct ExecutableCase {
    const char* name;
    const char* path;
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> env;
    std::string out;  // exact; empty: only the first line is checked
    std::string out_first_line;
};

class ProgramAnswers : public ::testing::TestWithParam<ExecutableCase> {};

TEST_P(ProgramAnswers, OnStandardOutputWithStatusZeroAndNoFile) {
    const auto& c = GetParam();
    ImageDir dir;
    auto words = c.words;
    words.insert(words.begin(), c.path);
    const auto outcome = run_program({words, dir.path(), c.env, ""});
    ASSERT_TRUE(outcome.exited) << "ended by signal " << -outcome.status;
    EXPECT_EQ(outcome.status, 0);
    // The usage screen is followed by one note; every other answer has none.
    // romburn-noports is romburn with its port access cut off: it names itself romburn.
    std::string program = std::filesystem::path(c.path).filename().string();
    if (program == "romburn-noports") program = "romburn";
    EXPECT_EQ(outcome.err, c.out == usage_screen() ? program + ": " + kUsageNote : "");
    if (!c.out.empty()) {
        EXPECT_EQ(outcome.out, c.out);
    } else {
        EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n') + 1), c.out_first_line);
    }
    EXPECT_EQ(dir.entries(), 0u) << "no file may be written";
}

std::string version_of(const char* program) { return std::string(program) + " " + ROMBURN_VERSION + "\n"; }

std::vector<ExecutableCase> executable_cases() {
    std::vector<ExecutableCase> cases{
        {"SimHelp", ROMBURN_SIM_PATH, {"--help"}, {}, usage_screen(), ""},
        {"SimShortHelp", ROMBURN_SIM_PATH, {"-h"}, {}, usage_screen(), ""},
        {"SimHelpWithMoreWords", ROMBURN_SIM_PATH, {"--help", "NEW.BIN", "/PM"}, {}, usage_screen(), ""},
        // Before anything else: a bad setup of the simulated PC is not even read.
        {"SimHelpBeforeTheSetup", ROMBURN_SIM_PATH, {"-h"}, {{"ROMBURN_SIM_AT", "XX"}}, usage_screen(), ""},
        {"SimVersion", ROMBURN_SIM_PATH, {"--version"}, {}, version_of("romburn-sim"), ""},
        {"MkimageHelp",
         ROMBURN_MKIMAGE_PATH,
         {"--help"},
         {},
         "",
         "usage: romburn-mkimage OUT [--size BYTES] [--layout std|N] [--drive XY]\n"},
        {"MkimageShortHelp",
         ROMBURN_MKIMAGE_PATH,
         {"-h"},
         {},
         "",
         "usage: romburn-mkimage OUT [--size BYTES] [--layout std|N] [--drive XY]\n"},
        {"MkimageVersion", ROMBURN_MKIMAGE_PATH, {"--version"}, {}, version_of("romburn-mkimage"), ""},
        {"InfoHelp", ROMBURN_INFO_PATH, {"--help"}, {}, "", "usage: romburn-info IMAGE [option]\n"},
        {"InfoShortHelp", ROMBURN_INFO_PATH, {"-h", "NEW.BIN"}, {}, "", "usage: romburn-info IMAGE [option]\n"},
        {"InfoVersion", ROMBURN_INFO_PATH, {"--version"}, {}, version_of("romburn-info"), ""},
    };
#ifdef ROMBURN_NOPORTS_PATH
    // The real-port program in its build without port access: any IN, OUT
    // or ioperm would have aborted it. The channel check never runs: not even
    // a value of the override variable that it would refuse is looked at.
    cases.push_back({"HwHelp", kRomburnNoPortsPath, {"--help"}, {{"ROMBURN_FORCE_CHANNEL", "1"}}, usage_screen(), ""});
    cases.push_back(
        {"HwShortHelp", kRomburnNoPortsPath, {"-h", "/PM"}, {{"ROMBURN_FORCE_CHANNEL", "bad"}}, usage_screen(), ""});
    cases.push_back({"HwVersion", kRomburnNoPortsPath, {"--version"}, {}, version_of("romburn"), ""});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramAnswers, ::testing::ValuesIn(executable_cases()), CaseName{});

// ---- the words stay image names and option words everywhere else

class ConventionWordsElsewhere : public ::testing::Test {
protected:
    test::ProgramOutcome sim(std::vector<std::string> words) {
        words.insert(words.begin(), ROMBURN_SIM_PATH);
        return run_program({words, dir_.path(), {}, ""});
    }
    void write_image(const std::string& name) {
        image::ImageFields fields;
        fields.version = {'2', '.', '0', '0'};
        dir_.write(name, tools::build_image(65536, image::Layout::Standard, fields));
    }
    ImageDir dir_;
};

TEST_F(ConventionWordsElsewhere, AnImageReallyNamedMinusHIsGivenAsDotSlash) {
    write_image("-h");
    const auto outcome = sim({"./-h"});
    EXPECT_EQ(outcome.out, updated("1.00", "2.00"));
    EXPECT_EQ(outcome.status, 64);
}

TEST_F(ConventionWordsElsewhere, MinusHAsTheOptionWordIsReadByTheOptionRules) {
    // No /P, no N, a terminating zero at index 2: secondary master, standard layout.
    write_image("NEW.BIN");
    const auto outcome = sim({"NEW.BIN", "-h"});
    EXPECT_EQ(outcome.out, updated("1.00", "2.00"));
    EXPECT_EQ(outcome.status, 64);
}

TEST_F(ConventionWordsElsewhere, AnyOtherSpellingIsAnImageName) {
    const auto outcome = sim({"--HELP"});
    EXPECT_EQ(outcome.out, kBanner + "Old F/W Version =  1.00\nCalculating!\n binary file open error.\n");
    EXPECT_EQ(outcome.status, 0);
}

}  // namespace
}  // namespace romburn::test
