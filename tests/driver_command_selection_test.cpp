// What a command line selects, read by the updater's own rules: the one
// reading the boot medium takes what it shows, probes and runs from. Each
// case is the same words romburn itself would be given.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/command_selection.h"

namespace romburn::test {
namespace {

struct SelectionCase {
    const char* name;
    std::vector<std::string> words;
    bool updates;
    const char* image;
    const char* option;
    std::size_t position;  // 0 /PM, 1 /PS, 2 /SM, 3 /SS
    image::Layout layout;
};

class CommandSelectionRules : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(CommandSelectionRules, PositionAndLayoutAsRomburnReadsThem) {
    const SelectionCase& c = GetParam();
    const CommandSelection selection = select_from_command_line(c.words);
    EXPECT_EQ(selection.updates, c.updates) << selection.said;
    if (!c.updates) return;
    EXPECT_EQ(selection.image, c.image);
    EXPECT_EQ(selection.option, c.option);
    EXPECT_EQ(selection.position, c.position);
    EXPECT_EQ(selection.layout, c.layout);
}

using image::Layout;

INSTANTIATE_TEST_SUITE_P(
    Words, CommandSelectionRules,
    ::testing::Values(
        SelectionCase{"NoWordIsSecondaryMaster", {"QX200.BIN"}, true, "QX200.BIN", "", 2, Layout::Standard},
        SelectionCase{"LowerCaseWord", {"QX200.BIN", "/ps"}, true, "QX200.BIN", "/PS", 1, Layout::Standard},
        SelectionCase{"SlaveByThirdCharacter", {"QX200.BIN", "/XS"}, true, "QX200.BIN", "/XS", 3, Layout::Standard},
        SelectionCase{"PrimaryAnywhereAndN", {"QX200.BIN", "N/P"}, true, "QX200.BIN", "N/P", 0, Layout::N},
        SelectionCase{"SecondaryMasterWithN", {"QX200.BIN", "/SMN"}, true, "QX200.BIN", "/SMN", 2, Layout::N},
        // Two words after the name: romburn reads no option, whatever they say.
        SelectionCase{
            "ExtraWordDropsTheOption", {"QX200.BIN", "/SS", "now"}, true, "QX200.BIN", "", 2, Layout::Standard},
        SelectionCase{"OptionTooLong", {"QX200.BIN", "/SSNN"}, false, "", "", 0, Layout::Standard},
        SelectionCase{"NameTooLong", {"ABCDEFGHI.BIN"}, false, "", "", 0, Layout::Standard},
        SelectionCase{"HelpRequest", {"/?"}, false, "", "", 0, Layout::Standard},
        SelectionCase{"NoWords", {}, false, "", "", 0, Layout::Standard}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CommandSelectionSaid, ARefusalKeepsRomburnsOwnWords) {
    EXPECT_EQ(select_from_command_line({"QX200.BIN", "/SSNN"}).said,
              "The option is longer than 4 characters; nothing was done.\n");
    EXPECT_EQ(select_from_command_line({}).said, " Error\n ");
}

}  // namespace
}  // namespace romburn::test
