// The manual pages against the programs they describe: every fault of the
// simulated drive's table and every variable of romburn-sim, every exit
// status and the override variable of romburn, and exactly the options that
// romburn-mkimage --help lists. (Their form is checked by mandoc's linter,
// the CTest test man_pages_lint.)
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/romburn.h"
#include "sim/fault.h"
#include "sim_program/sim_config.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/text_match.h"
#include "support/usage_screen.h"

namespace romburn::test {
namespace {

std::string page(const char* name) {
    const auto path = std::filesystem::path(ROMBURN_README_PATH).parent_path() / "man" / name;
    std::ifstream file(path);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool has_line(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(ManPages, RomburnSimNamesEveryFaultAndEveryVariable) {
    const std::string text = page("romburn-sim.1");
    for (const auto& row : sim::fault_table()) {
        EXPECT_TRUE(has_line(text, ".It Cm " + std::string(row.name))) << row.name;
    }
    for (const char* variable : {sim::kEnvRom, sim::kEnvLayout, sim::kEnvAt, sim::kEnvFault}) {
        EXPECT_NE(text.find(std::string(".It Ev ") + variable), std::string::npos) << variable;
    }
}

TEST(ManPages, RomburnNamesEveryExitStatusAndTheOverride) {
    const std::string text = page("romburn.1");
    for (const unsigned status :
         {kExitWriteComplete, kExitWriteError41, kExitWriteError51, kExitNotCompleted, kExitNoSignature}) {
        char line[32];
        std::snprintf(line, sizeof line, ".It %u (0x%02X)", status, status);
        EXPECT_TRUE(has_line(text, line)) << line;
    }
    EXPECT_TRUE(has_line(text, ".It 0"));
    EXPECT_TRUE(has_line(text, ".It Ev ROMBURN_FORCE_CHANNEL"));
    EXPECT_TRUE(has_line(text, ".Sh CAUTION"));
}

// The long options in a text: "--name" in the help, "Fl -name" in the page.
std::set<std::string> options_in(const std::string& text, const std::string& pattern) {
    const std::vector<std::string> found = find_all(text, pattern, 1);
    return {found.begin(), found.end()};
}

TEST(ManPages, RomburnMkimageListsExactlyTheOptionsOfItsHelp) {
    const auto help = run_program({{ROMBURN_MKIMAGE_PATH, "--help"}, ".", {}, ""});
    ASSERT_EQ(help.status, 0);
    const auto from_help = options_in(help.out, "--([a-z][a-z-]*)");
    const auto from_page = options_in(page("romburn-mkimage.1"), "Fl -([a-z][a-z-]*)");
    EXPECT_EQ(from_page, from_help);
    EXPECT_TRUE(from_help.count("revision"));
}

// Each program's page has the sections a user looks for; a program that
// reads the environment says what in ENVIRONMENT.
struct PageCase {
    const char* name;
    const char* page;
    bool reads_environment;
};

class ManPageSections : public ::testing::TestWithParam<PageCase> {};

TEST_P(ManPageSections, HaveExitStatusExamplesSeeAlsoAndTheirEnvironment) {
    const std::string text = page(GetParam().page);
    for (const char* section : {".Sh EXIT STATUS", ".Sh EXAMPLES", ".Sh SEE ALSO", ".Sh FILES"}) {
        EXPECT_TRUE(has_line(text, section)) << section;
    }
    EXPECT_EQ(has_line(text, ".Sh ENVIRONMENT"), GetParam().reads_environment);
    // The bash completion the install puts in place under the program's name.
    const std::string program = std::string(GetParam().page).substr(0, std::string(GetParam().page).size() - 2);
    EXPECT_NE(text.find("/usr/share/bash-completion/completions/" + program), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPageSections,
                         ::testing::Values(PageCase{"Romburn", "romburn.1", true},
                                           PageCase{"RomburnSim", "romburn-sim.1", true},
                                           PageCase{"RomburnInfo", "romburn-info.1", false},
                                           PageCase{"RomburnMkimage", "romburn-mkimage.1", false}),
                         CaseName());

// The note after the usage screen, as romburn(1) quotes it.
TEST(ManPages, RomburnQuotesTheNoteAfterTheUsageScreen) {
    std::string note = kUsageNote;
    note.pop_back();  // the line break
    EXPECT_NE(page("romburn.1").find(".Dq " + note), std::string::npos) << note;
}

}  // namespace
}  // namespace romburn::test
