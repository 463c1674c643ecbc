// make lint's include-edge step (tools/include-edges.sh) on a copy of the
// tree: clean as the tree is, and failing, with its exact line, for one
// include planted across each kind of forbidden edge, quoted or in angle
// brackets. A system header, and an edge the map allows (the medium's
// linux_system.cpp on the real back end, the core on its own helpers),
// stay clean.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace romburn::test {
namespace {

namespace fs = std::filesystem;

// The parent folder of the path in ROMBURN_README_PATH is taken as the root of the tree. Both the
// folders to copy and the script to run are found from it, so the tests don't depend on the
// directory they are started in.
fs::path source_dir() { return fs::path(ROMBURN_README_PATH).parent_path(); }

// A copy of the folders the step reads (and of the test fixtures a planted
// include may reach), removed with the object.
class TreeCopy {
public:
    // A constructor cannot use the ASSERT macros, which return from a void function, so a failed
    // mkdtemp is recorded with ADD_FAILURE and root_ stays empty.
    TreeCopy() {
        // mkdtemp writes the unique name over the six X's in place, so the pattern has to be a
        // writable string that ends with them.
        std::string pattern = (fs::temp_directory_path() / "romburn-edges.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a folder for the copy";
            return;
        }
        root_ = pattern;
        // Each folder keeps its path relative to the root, so a plant's `file` names the same
        // source in the copy. From tests/ only support is copied, which holds the fixtures the
        // plants include.
        for (const char* folder : {"src", "tools", "bench", "tests/support"}) {
            // Made first because fs::copy does not create missing parents, such as tests/ above
            // tests/support. With the target already there, the folder's contents are copied into
            // it.
            fs::create_directories(root_ / folder);
            fs::copy(source_dir() / folder, root_ / folder, fs::copy_options::recursive);
        }
    }
    ~TreeCopy() {
        // The error_code overload reports a failed removal instead of throwing it; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Two objects with the same root_ would share one folder, and the first one destroyed would
    // delete it under the other.
    TreeCopy(const TreeCopy&) = delete;
    TreeCopy& operator=(const TreeCopy&) = delete;

    // Adds `line` at the end of the copy's `file`.
    void append(const std::string& file, const std::string& line) const {
        // Append mode keeps the source's own text and puts the plant after it. It would also
        // create a file that doesn't exist, so `file` must name one already in the copy.
        std::ofstream out(root_ / file, std::ios::app);
        out << line << "\n";
        // A failed ASSERT here returns from append only; the calling test is marked failed but
        // goes on to its own checks.
        ASSERT_TRUE(out) << "cannot write " << file;
    }

    // Runs the source tree's script, not the copied one, and passes the copy's root as its
    // argument and as the working directory, so the planted line is what it reads.
    ProgramOutcome check() const {
        return run_program(
            {{"/bin/bash", (source_dir() / "tools/include-edges.sh").string(), root_.string()}, root_, {}, ""});
    }

private:
    fs::path root_;
};

// The baseline for the planted cases: they compare the whole output, so a forbidden edge already
// in the tree would add its line to theirs and fail them as well.
TEST(IncludeEdges, TheTreeAsItIsCrossesNone) {
    const TreeCopy tree;
    const auto outcome = tree.check();
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
}

// One case: the include to plant and the output it must give. `file` is relative to the root with
// forward slashes, because the expected message repeats it as written; `header` keeps its quotes
// or brackets for the same reason.
struct Plant {
    const char* name;
    const char* file;
    const char* header;  // as written after #include: "NAME" or <NAME>
    const char* line;    // its line after the include: "(PART): WHY"; empty: an edge the map allows
};

class PlantedInclude : public testing::TestWithParam<Plant> {};

TEST_P(PlantedInclude, FailsWithItsLineOrStaysClean) {
    const Plant& plant = GetParam();
    // A fresh copy for each case, so one plant never shows up in another's output.
    const TreeCopy tree;
    tree.append(plant.file, std::string("#include ") + plant.header);
    const auto outcome = tree.check();
    EXPECT_TRUE(outcome.exited);
    const std::string why = plant.line;
    // For SourceOnATool this gives: src/image/layout.cpp: includes "image_builder.h" (tools): src/
    // includes only from src/, and a line break. An allowed edge expects no output.
    const std::string expected =
        why.empty() ? "" : std::string(plant.file) + ": includes " + plant.header + " " + why + "\n";
    // An empty `line` selects status 0 and a filled one status 1. These are EXPECTs, so a wrong
    // status still lets the output comparisons report.
    EXPECT_EQ(outcome.status, why.empty() ? 0 : 1);
    // Equality rather than a search: the plant must give its one line and nothing else.
    EXPECT_EQ(outcome.out, expected);
    EXPECT_EQ(outcome.err, "");
}

// The verdict depends on the including file as well as the header: "hw/port_io.h" is refused in
// src/channel/ioports.cpp but allowed in src/medium/linux_system.cpp, and
// "replay/replay_platform.h" is refused in src/sim but allowed in src/sim_program. The allowed
// rows at the end would catch a check that refuses too much. A reworded reason in the script needs
// the same change in its rows here.
const Plant kPlants[] = {
    {"CoreOnTheSimulatedMachine", "src/driver/romburn.cpp", "\"sim/ide_channel.h\"",
     "(src/sim): the core includes no back end and no trace"},
    {"CoreOnTheTrace", "src/packet/packet.cpp", "\"trace/trace_event.h\"",
     "(src/trace): the core includes no back end and no trace"},
    {"CoreOnTheChannelRules", "src/image/image.cpp", "\"channel/ioports.h\"",
     "(src/channel): the core includes no back end and no trace"},
    {"CoreOnTheMedium", "src/device/waits.cpp", "\"medium/probe.h\"",
     "(src/medium): the core includes no back end and no trace"},
    {"CoreOnTheReplay", "src/flash/flash.cpp", "\"replay/replay_platform.h\"",
     "(src/replay): the core includes no back end and no trace"},
    {"CoreOnTheBackEndsNotes", "src/flash/flash.cpp", "\"notes/stderr_notes.h\"",
     "(src/notes): the core says its notes through the platform, not the back ends' notes"},
    {"SourceOnATool", "src/image/layout.cpp", "\"image_builder.h\"", "(tools): src/ includes only from src/"},
    {"SourceOnATestFixture", "src/hw/main.cpp", "\"support/scripted_platform.h\"",
     "(tests): src/ includes only from src/"},
    {"SourceOnATestByItsPath", "src/sim/ata_disk.cpp", "\"../../tests/support/pty.h\"",
     "(tests): src/ includes only from src/"},
    {"SourceOnNothing", "src/sense/sense_text.cpp", "\"nowhere/at_all.h\"",
     "(not in the tree): src/ includes only from src/"},
    {"ToolOnATestFixture", "tools/romburn_info.cpp", "\"support/run_program.h\"",
     "(tests): only the tests and the fuzz targets include from tests/"},
    {"BenchmarkOnATestFixture", "bench/update_bench.cpp", "\"support/sim_run.h\"",
     "(tests): only the tests and the fuzz targets include from tests/"},
    {"MediumOnTheSimulatedMachine", "src/medium/probe.cpp", "\"sim/sim_platform.h\"",
     "(src/sim): the medium reaches the machine only through medium_system.h"},
    {"MediumOnTheTrace", "src/medium/images.cpp", "\"trace/trace_event.h\"",
     "(src/trace): the medium reaches the machine only through medium_system.h"},
    {"MediumOnTheReplay", "src/medium/medium_flow.cpp", "\"replay/replay_platform.h\"",
     "(src/replay): the medium reaches the machine only through medium_system.h"},
    {"MediumOnTheRealBackEnd", "src/medium/romburn_run.cpp", "\"hw/linux_platform.h\"",
     "(src/hw): only the medium's linux_system.* includes the real back end"},
    {"ChannelRulesOnThePorts", "src/channel/ioports.cpp", "\"hw/port_io.h\"",
     "(src/hw): the channel rules reach no port and no machine"},
    {"MachineOnTheReplay", "src/sim/ide_channel.cpp", "\"replay/replay_platform.h\"",
     "(src/replay): the simulated machine knows no replay"},
    {"MachineOnItsProgram", "src/sim/fault.cpp", "\"sim_program/sim_config.h\"",
     "(src/sim_program): the machine and the replay know no program and no real back end"},
    {"ReplayOnTheMachine", "src/replay/replay_platform.cpp", "\"sim/ide_channel.h\"",
     "(src/sim): the replay is the whole machine; it needs no simulated one"},
    {"TraceOnTheMachine", "src/trace/trace_writer.cpp", "\"sim/fault.h\"",
     "(src/sim): the trace records any platform; it knows none"},
    {"RealBackEndOnTheMachine", "src/hw/linux_platform.cpp", "\"sim/sim_platform.h\"",
     "(src/sim): the real back end knows no simulated machine, no replay and no medium"},
    {"SeamOnABackEnd", "src/no_ports/text_only_platform.h", "\"trace/trace_platform.h\"",
     "(src/trace): a platform of the seam includes no back end"},
    // In angle brackets: found under src/, tools/ or tests/ as the compiler
    // finds it through the include paths.
    {"CoreOnTheMachineInAngleBrackets", "src/driver/run_steps.cpp", "<sim/fault.h>",
     "(src/sim): the core includes no back end and no trace"},
    {"SourceOnAToolInAngleBrackets", "src/image/layout.cpp", "<image_builder.h>",
     "(tools): src/ includes only from src/"},
    {"MediumOnTheTraceInAngleBrackets", "src/medium/consoles.cpp", "<trace/trace_writer.h>",
     "(src/trace): the medium reaches the machine only through medium_system.h"},
    // Edges the map allows.
    {"MediumsLinuxSystemOnTheRealBackEnd", "src/medium/linux_system.cpp", "\"hw/port_io.h\"", ""},
    {"CoreOnItsTextHelper", "src/packet/req_sen.cpp", "\"driver/note_text.h\"", ""},
    {"CoreOnTheNoPortsPlatform", "src/image/image.cpp", "\"no_ports/text_only_platform.h\"", ""},
    {"MediumOnTheChannelRules", "src/medium/probe.cpp", "\"channel/channel_check.h\"", ""},
    {"CoreOnASystemHeader", "src/driver/romburn.cpp", "<sys/stat.h>", ""},
    {"CoreOnItsOwnInAngleBrackets", "src/flash/flash.cpp", "<device/ata.h>", ""},
    {"ProgramOnTheMachineAndTheReplay", "src/sim_program/main.cpp", "\"replay/replay_platform.h\"", ""},
};

// The row's name becomes the end of the test's name, as in
// Edges/PlantedInclude.FailsWithItsLineOrStaysClean/CoreOnTheTrace. GoogleTest requires these
// names to be unique and made of letters, digits and underscores, so a new row's name must be too.
INSTANTIATE_TEST_SUITE_P(Edges, PlantedInclude, testing::ValuesIn(kPlants),
                         [](const testing::TestParamInfo<Plant>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace romburn::test
