// The command line: the usage screen, the missing argument, the option word
// that picks the channel, the device and the image layout, and the refusal
// of words too long for their fields. None of this may touch a port.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/ata.h"
#include "driver/romburn.h"
#include "support/registers.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"
#include "support/scripted_platform.h"
#include "support/usage_screen.h"

namespace romburn::test {
namespace {

using test::PrintTo;

// The result holds pointers into the strings of `words`, so `words` must outlive it; the tests
// pass the case's own list, which lives through the test. The program name goes first, so
// {"FIRM.BIN", "/PS"} gives three entries. No null pointer follows the last entry, unlike the argv
// of main, so the count has to be passed along with it.
std::vector<const char*> argv_of(const std::vector<std::string>& words) {
    std::vector<const char*> argv{"romburn"};
    // Taking each word by reference matters: c_str() of a copy would dangle as soon as the loop
    // moved on.
    for (const auto& word : words) argv.push_back(word.c_str());
    return argv;
}

// ---- command lines that end the run before the banner

struct EndingCommandLine {
    const char* name;
    std::vector<std::string> words;
    std::string console;  // exact standard output
    std::string notes;    // exact standard error
    // False only leaves the ports unchecked; it does not claim they were set. The two rows with an
    // option that is too long use it.
    bool ports_unset;     // all nine port numbers still 0
};

// Twelve characters is a full 8.3 name: ABCDEFGH.BIN fits, ABCDEFGH.BINX is one over. For a path,
// a second line of advice follows this one.
const std::string kLongName = "The image file name is longer than 12 characters; nothing was done.\n";
// The longest option that fits is a channel and device word with its N, such as /PSN; /PSNN is
// refused.
const std::string kLongOption = "The option is longer than 4 characters; nothing was done.\n";
// A folder whose name alone is longer than any fixed line buffer.
const std::string kDeepFolder = "/tmp/" + std::string(295, 'a');

class CommandLineEndsRun : public ::testing::TestWithParam<EndingCommandLine> {};

// Goes through run(), not command_line(), so that it also shows nothing follows the usage screen
// or a refusal.
TEST_P(CommandLineEndsRun, PrintsExactlyAndTouchesNoPort) {
    const auto& c = GetParam();
    // Declared before the program, so that it is destroyed after it. It fills both constructor
    // parameters, and therefore collects the output and the trace in one place.
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    RomburnTestView view = run_state(program);
    const auto argv = argv_of(c.words);

    // Help, a missing argument and a refusal all end with 0, so the status cannot tell them apart;
    // the two exact texts below do.
    EXPECT_EQ(program->run(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_EQ(platform.console, c.console);
    EXPECT_EQ(platform.diagnostics, c.notes);
    // No port access, no key poll, no clock reading.
    EXPECT_EQ(describe(platform.trace), "");
    if (c.ports_unset) {
        const std::uint16_t ports[] = {view.command_reg, view.status_reg,  view.drvsel_reg,
                                       view.byteCtH_reg, view.byteCtL_reg, view.intReason_reg,
                                       view.future_reg,  view.data_reg,    view.drvcnt_reg};
        for (const auto port : ports) EXPECT_EQ(port, 0);
    }
}

// Help is recognized wherever "/?" stands in the first word, even at the end of a name. The advice
// for a path splits it at the last slash: /media/usb/FIRM.BIN has 19 characters, but the name
// after the slash has 8 and fits. In /ABCDEFGHIJKL the 13th character is the slash itself, and the
// folder is given as "/", not as an empty text. In img/ABCDEFGHIJ.BIN the name alone still has 14
// characters, so changing folder would not help and the advice is to copy the image.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineEndsRun,
    ::testing::Values(
        EndingCommandLine{"NoArgument", {}, " Error\n ", "", true},
        EndingCommandLine{"HelpWord", {"/?"}, usage_screen(), kUsageNote, true},
        EndingCommandLine{"HelpInsideFirstWord", {"X/?"}, usage_screen(), kUsageNote, true},
        EndingCommandLine{"HelpAtEndOfName", {"FIRM.BIN/?"}, usage_screen(), kUsageNote, true},
        EndingCommandLine{"HelpWithMoreWords", {"/?", "/PS", "more"}, usage_screen(), kUsageNote, true},
        EndingCommandLine{"HelpWithOptionWord", {"/?", "/PM"}, usage_screen(), kUsageNote, true},
        EndingCommandLine{"NameOfThirteenCharacters", {"ABCDEFGH.BINX"}, "", kLongName, true},
        EndingCommandLine{"LongNameWithOption", {"ABCDEFGHIJ.BIN", "/PS"}, "", kLongName, true},
        EndingCommandLine{"PathToAShortName",
                          {"/media/usb/FIRM.BIN"},
                          "",
                          kLongName +
                              "it is a path: change to the image's folder (cd /media/usb) and give its name alone "
                              "(FIRM.BIN).\n",
                          true},
        EndingCommandLine{"PathFromTheRoot",
                          {"/ABCDEFGHIJKL"},
                          "",
                          kLongName + "it is a path: change to the image's folder (cd /) and give its name alone "
                                      "(ABCDEFGHIJKL).\n",
                          true},
        EndingCommandLine{"PathOfThreeHundredCharacters",
                          {kDeepFolder + "/FIRM.BIN"},
                          "",
                          kLongName + "it is a path: change to the image's folder (cd " + kDeepFolder +
                              ") and give its name alone (FIRM.BIN).\n",
                          true},
        EndingCommandLine{"PathToALongName",
                          {"img/ABCDEFGHIJ.BIN"},
                          "",
                          kLongName +
                              "it is a path, and the name \"ABCDEFGHIJ.BIN\" alone is longer than 12 characters too: "
                              "copy the image to a shorter name in the current folder and give that name.\n",
                          true},
        EndingCommandLine{"OptionOfFiveCharacters", {"FIRM.BIN", "/PSNN"}, "", kLongOption, false},
        EndingCommandLine{"LongOptionOfLowerCase", {"FIRM.BIN", "/ssnxyz"}, "", kLongOption, false}),
    CaseName());

// ---- command lines that go on to the update

struct OptionCase {
    const char* name;
    std::vector<std::string> words;
    // In these rows an option that is read selects the primary channel when it holds a P in either
    // case, and the secondary channel otherwise. With no option read, it is the secondary.
    ata::Channel channel;
    // Empty both for an empty option and for one that was not read; `layout` tells the two apart.
    const char* parameter;  // drv_parameter after upper-casing
    // The third character as it stands after upper-casing, not a checked M or S: "/SN" leaves 'N'
    // and "N/PS" leaves 'P'. It is 0 when the word has fewer than three characters or no option is
    // read. Only 'S' means slave; the notes call the others master.
    char device;            // m_s_drv
    // Three values: 0 when no option is read, a space when one is read without an N, and 'N' when
    // an N stands anywhere in it.
    char layout;            // drv_kind
    // For a word that is none of /PM, /PS, /SM, /SS and their N forms: what
    // the note says it selects. Empty: no note.
    std::string selects;
};

class OptionWord : public ::testing::TestWithParam<OptionCase> {};

// Calls command_line() alone, so the state is seen as the update would find it, before any step of
// the update runs.
TEST_P(OptionWord, FillsRegisterSetDeviceAndLayout) {
    const auto& c = GetParam();
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    // Taken before the call and read after it, so the view has to follow the program's live
    // fields; a snapshot would show none of the values set below.
    RomburnTestView view = run_state(program);
    const auto argv = argv_of(c.words);

    // nullopt means there is no exit status to end with, so the run goes on.
    EXPECT_EQ(program->command_line(static_cast<int>(argv.size()), argv.data()), std::nullopt);

    // Every row therefore needs at least one word. The comparison runs to the terminating null, so
    // a name of the full 12 characters must still leave room for it.
    EXPECT_STREQ(view.inputName.data(), c.words[0].c_str());
    EXPECT_STREQ(view.drv_parameter.data(), c.parameter);
    EXPECT_EQ(view.m_s_drv, c.device);
    EXPECT_EQ(view.drv_kind, c.layout);

    EXPECT_EQ(view.data_reg, c.channel.port(kOffsetData));
    EXPECT_EQ(view.future_reg, c.channel.port(kOffsetFeaturesError));
    EXPECT_EQ(view.intReason_reg, c.channel.port(kOffsetInterruptReason));
    EXPECT_EQ(view.byteCtL_reg, c.channel.port(kOffsetByteCountLow));
    EXPECT_EQ(view.byteCtH_reg, c.channel.port(kOffsetByteCountHigh));
    EXPECT_EQ(view.drvsel_reg, c.channel.port(kOffsetDriveHead));
    EXPECT_EQ(view.status_reg, c.channel.port(kOffsetStatusCommand));
    // The same port as Status: ATA gives the two registers one address, where a read returns
    // Status and a write sends a command.
    EXPECT_EQ(view.command_reg, c.channel.port(kOffsetStatusCommand));
    // Device Control lies outside the block that the offsets address, so it is compared with the
    // channel's own control port.
    EXPECT_EQ(view.drvcnt_reg, c.channel.control);

    EXPECT_EQ(platform.console, "");
    if (c.selects.empty()) {
        EXPECT_EQ(platform.diagnostics, "");
    } else {
        // The note quotes the word as typed, while `drv_parameter` holds it upper-cased: for "-v"
        // the note says "-v" and the field "-V". A row that fills `selects` must have a second
        // word, since it is indexed here.
        EXPECT_EQ(platform.diagnostics, "the option \"" + c.words[1] +
                                            "\" is none of /PM, /PS, /SM, /SS (each with N for the N layout); it "
                                            "selects the " +
                                            c.selects + ", and the run goes on.\n");
    }
    // Choosing the port numbers must not use them: the registers are filled in, yet nothing is
    // read or written.
    EXPECT_EQ(describe(platform.trace), "");
}

// An option is read only when exactly one word follows the name. With two or more, it is dropped
// before its length is checked, so "/PSNXYZ" passes here although it would be refused on its own.
// Example: "N/PS" holds a P, so primary; its third character is 'P', not 'S', so master; it holds
// an N, so N layout. "/?" as the second word is no help request, just an unknown option that gets
// the note.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionWord,
    ::testing::Values(
        OptionCase{"NoOption", {"FIRM.BIN"}, ata::kSecondary, "", 0, 0, ""},
        OptionCase{"PrimaryMaster", {"FIRM.BIN", "/PM"}, ata::kPrimary, "/PM", 'M', ' ', ""},
        OptionCase{"PrimarySlave", {"FIRM.BIN", "/PS"}, ata::kPrimary, "/PS", 'S', ' ', ""},
        OptionCase{"SecondaryMaster", {"FIRM.BIN", "/SM"}, ata::kSecondary, "/SM", 'M', ' ', ""},
        OptionCase{"SecondarySlave", {"FIRM.BIN", "/SS"}, ata::kSecondary, "/SS", 'S', ' ', ""},
        OptionCase{"LowerCasePrimarySlave", {"FIRM.BIN", "/ps"}, ata::kPrimary, "/PS", 'S', ' ', ""},
        OptionCase{"LowerCaseSecondarySlaveN", {"FIRM.BIN", "/ssn"}, ata::kSecondary, "/SSN", 'S', 'N', ""},
        OptionCase{"PrimaryMasterN", {"FIRM.BIN", "/PMN"}, ata::kPrimary, "/PMN", 'M', 'N', ""},
        OptionCase{"PrimarySlaveN", {"FIRM.BIN", "/PSN"}, ata::kPrimary, "/PSN", 'S', 'N', ""},
        OptionCase{"NAsThirdCharacterIsMaster",
                   {"FIRM.BIN", "/SN"},
                   ata::kSecondary,
                   "/SN",
                   'N',
                   'N',
                   "secondary master, N layout"},
        OptionCase{
            "NBeforeThePrimaryWord", {"FIRM.BIN", "N/PS"}, ata::kPrimary, "N/PS", 'P', 'N', "primary master, N layout"},
        OptionCase{
            "PrimaryWithoutDevice", {"FIRM.BIN", "/P"}, ata::kPrimary, "/P", 0, ' ', "primary master, standard layout"},
        OptionCase{
            "OneCharacter", {"FIRM.BIN", "/"}, ata::kSecondary, "/", 0, ' ', "secondary master, standard layout"},
        OptionCase{"EmptyOption", {"FIRM.BIN", ""}, ata::kSecondary, "", 0, ' ', "secondary master, standard layout"},
        OptionCase{
            "HelpAsSecondWord", {"FIRM.BIN", "/?"}, ata::kSecondary, "/?", 0, ' ', "secondary master, standard layout"},
        OptionCase{"ThreeArgumentsIgnoreOption", {"FIRM.BIN", "/PSN", "X"}, ata::kSecondary, "", 0, 0, ""},
        OptionCase{"FourArgumentsIgnoreOption", {"FIRM.BIN", "/PS", "/PS", "/PS"}, ata::kSecondary, "", 0, 0, ""},
        OptionCase{"IgnoredOptionMayBeLong", {"FIRM.BIN", "/PSNXYZ", "X"}, ata::kSecondary, "", 0, 0, ""},
        OptionCase{
            "UnixStyleOption", {"FIRM.BIN", "-v"}, ata::kSecondary, "-V", 0, ' ', "secondary master, standard layout"},
        OptionCase{"UnknownSecondaryWord",
                   {"FIRM.BIN", "/SX"},
                   ata::kSecondary,
                   "/SX",
                   'X',
                   ' ',
                   "secondary master, standard layout"},
        OptionCase{"UnknownPrimarySlaveWord",
                   {"FIRM.BIN", "/PSX"},
                   ata::kPrimary,
                   "/PSX",
                   'S',
                   ' ',
                   "primary slave, standard layout"},
        OptionCase{"NameOfTwelveCharacters", {"ABCDEFGH.BIN", "/PS"}, ata::kPrimary, "/PS", 'S', ' ', ""},
        // The name is kept as typed; only the option is upper-cased.
        OptionCase{"BothFieldsFullLowerCase", {"abcdefgh.bin", "/psn"}, ata::kPrimary, "/PSN", 'S', 'N', ""}),
    CaseName());

}  // namespace
}  // namespace romburn::test
