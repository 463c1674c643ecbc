// The medium's printf-pattern check (tools/medium/printf-check.sh) on a
// copy of src/: clean as the tree is, and failing with each line that
// asks for a floating-point conversion, whatever its flags, width,
// precision and length; a percent sign written %% and the other
// conversions stay clean.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/run_helpers.h"
#include "support/run_program.h"

namespace romburn::test {
namespace {

namespace fs = std::filesystem;

fs::path source_dir() { return fs::path(ROMBURN_README_PATH).parent_path(); }

// The script is taken from the real source tree, whichever tree it is to check, so a temporary
// tree needs no tools folder. The tree is passed as the argument and is also the working folder.
ProgramOutcome check(const fs::path& tree) {
    return run_program(
        {{"/bin/bash", (source_dir() / "tools/medium/printf-check.sh").string(), tree.string()}, tree, {}, ""});
}

// A tree with a src/ of one file, removed with the object.
class OneFileTree {
public:
    explicit OneFileTree(const std::string& text) {
        // mkdtemp replaces the six X characters in this string's own storage, so afterwards
        // pattern holds the name of the new folder.
        std::string pattern = (fs::temp_directory_path() / "romburn-printf.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a folder for the tree";
            return;
        }
        root_ = pattern;
        fs::create_directories(root_ / "src/medium");
        // The stream is a temporary, closed at the end of the statement, so the text is on file
        // before the script reads it.
        std::ofstream(root_ / "src/medium/text.cpp") << text;
    }
    ~OneFileTree() {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A copy would remove the same folder a second time, while the other object may still be using
    // it.
    OneFileTree(const OneFileTree&) = delete;
    OneFileTree& operator=(const OneFileTree&) = delete;
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

TEST(PrintfCheck, TheTreeAsItIsHasNoFloatingPointPattern) {
    const auto outcome = check(source_dir());
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

struct PatternCase {
    const char* name;
    const char* line;
    bool refused;
};

using test::PrintTo;

class PrintfCheckLine : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PrintfCheckLine, RefusesOnlyAFloatingPointConversion) {
    const PatternCase& c = GetParam();
    const OneFileTree tree(std::string("int a;\n") + c.line + "\n");
    const auto outcome = check(tree.root());
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, c.refused ? 1 : 0);
    // The path in the report is relative to the tree, so the random folder name does not appear in
    // it.
    EXPECT_EQ(outcome.out, c.refused ? std::string("src/medium/text.cpp:2: ") + c.line + "\n" : "");
    EXPECT_EQ(outcome.err, c.refused ? "printf-check: the medium's printf formats no floating point "
                                       "(tools/medium/build-runtime.sh)\n"
                                     : "");
}

// Raw strings keep quotes and backslashes just as a source file would hold them. A %% pair counts
// as one plain percent sign: in "%%f" the f is text, while in "100%% %e" the later %e is still a
// conversion. The last case has a percent sign outside a string, as an operator.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintfCheckLine,
    ::testing::Values(PatternCase{"Fixed", R"(std::snprintf(t, n, "%f", x);)", true},
                      PatternCase{"WidthAndPrecision", R"(std::snprintf(t, n, "%5.2f KB", x);)", true},
                      PatternCase{"FlagsAndLongDouble", R"(note_text("%-+ #010.3Lg", x);)", true},
                      PatternCase{"StarWidth", R"(print("%*.*e", w, p, x);)", true},
                      PatternCase{"HexFloatUpperCase", R"(print("%A", x);)", true},
                      PatternCase{"AfterOtherConversions", R"(print("%s %u: %G", s, u, x);)", true},
                      PatternCase{"AfterAnEscapedQuote", R"(print("\"%F\"", x);)", true},
                      PatternCase{"AfterAPercentSign", R"(print("100%% %e", x);)", true},
                      PatternCase{"IntegersAndText", R"(print("%-12s %3ju KB %02X %zu %d", s, j, x, z, d);)", false},
                      PatternCase{"PercentSignBeforeAnF", R"(print("%%f");)", false},
                      PatternCase{"PercentSignInText", R"(print("100%% full");)", false},
                      PatternCase{"NoStringAtAll", "double f = 1.0 % 2;", false}),
    test::CaseName());

}  // namespace
}  // namespace romburn::test
