// Programs started with standard descriptors closed (`2>&-`, `<&- >&-`):
// each puts /dev/null there before it opens anything, so the files it opens
// (the image, the ROM file, the trace) never become standard descriptors and
// never take in the transcript or a note. The descriptor rule itself is
// checked in a child that closes 0, 1 and 2 and looks at what they became.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "cli/standard_descriptors.h"
#include "image_builder.h"
#include "support/child_process.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/sim_run.h"
#ifdef ROMBURN_NOPORTS_PATH
#include "support/hw_program.h"
#endif
#include "trace/trace_reader.h"

namespace romburn::test {
namespace {

using test::PrintTo;

// ---- the rule, in a child of the test program

struct ClosedSet {
    const char* name;
    std::array<bool, 3> closed;  // 0, 1, 2
};

class StandardDescriptors : public ::testing::TestWithParam<ClosedSet> {};

TEST_P(StandardDescriptors, EachClosedOneIsDevNullAndTheNextFileOpensAbove) {
    const ClosedSet& c = GetParam();
    // The child reports, on the pipe it was given as descriptor 9: the
    // function's result, then for 0, 1 and 2 what each names, then the
    // descriptor a file opened afterwards takes.
    const ChildOutput output = child_output([&c](int fd) {
        constexpr int kReport = 9;
        ::dup2(fd, kReport);
        ::close(fd);
        for (int k = 0; k < 3; ++k) {
            if (c.closed[static_cast<std::size_t>(k)]) ::close(k);
        }
        std::string report = std::to_string(open_closed_standard_descriptors());
        for (int k = 0; k < 3; ++k) {
            std::error_code error;
            report += " " + std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(k), error).string();
        }
        report += " " + std::to_string(::open("/proc/self/status", O_RDONLY)) + "\n";
        [[maybe_unused]] const ssize_t sent = ::write(kReport, report.data(), report.size());
    });
    ASSERT_TRUE(output.ended);
    std::istringstream words(output.bytes);
    std::string result;
    std::array<std::string, 3> names;
    int next = -1;
    words >> result >> names[0] >> names[1] >> names[2] >> next;
    EXPECT_EQ(result, "0");
    for (std::size_t k = 0; k < 3; ++k) {
        if (c.closed[k]) {
            EXPECT_EQ(names[k], "/dev/null") << "descriptor " << k;
        } else {
            EXPECT_FALSE(names[k].empty()) << "descriptor " << k;
        }
    }
    // An open one is left as it was; the next file goes above all three.
    EXPECT_GT(next, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, StandardDescriptors,
    ::testing::Values(ClosedSet{"None", {false, false, false}}, ClosedSet{"Input", {true, false, false}},
                      ClosedSet{"Error", {false, false, true}}, ClosedSet{"InputAndOutput", {true, true, false}},
                      ClosedSet{"OutputAndError", {false, true, true}}, ClosedSet{"All", {true, true, true}}),
    CaseName());

// ---- the programs

// Closes the descriptors named in the child, just before the program starts.
std::function<void()> closing(const std::vector<int>& fds) {
    return [fds] {
        for (const int fd : fds) ::close(fd);
    };
}

class ClosedDescriptorRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("NEW.BIN", tools::build_image(image::kImage64K, image::Layout::Standard,
                                                 fields_for(image::kImage64K, "2.00"), 12));
    }
    std::string file(const std::string& name) const { return (dir_.path() / name).string(); }
    // The trace as written: a header first, and nothing in it that the
    // program meant for a person.
    void expect_clean_trace(const std::string& path, const std::string& program) const {
        const std::string text = file_text(path);
        EXPECT_EQ(text.rfind("# ROMBURN port trace\n# program: " + program + "\n", 0), 0u) << text.substr(0, 200);
        // The console text appears only as the trace's own comments.
        EXPECT_EQ(text.find("\nFlash Rom write program"), std::string::npos);
        EXPECT_EQ(text.find("\n" + program + ": "), std::string::npos);
        const auto parsed = trace::parse_trace(text);
        EXPECT_TRUE(std::holds_alternative<trace::Trace>(parsed)) << std::get<std::string>(parsed);
    }

    ImageDir dir_;
};

struct SimClosedCase {
    const char* name;
    std::vector<int> closed;
    bool rom_file;  // ROMBURN_SIM_ROM names a ROM file too
};

class SimWithClosedDescriptors : public ClosedDescriptorRun, public ::testing::WithParamInterface<SimClosedCase> {};

TEST_P(SimWithClosedDescriptors, TheTraceAndTheRomFileKeepToTheirOwnBytes) {
    const SimClosedCase& c = GetParam();
    const auto rom =
        tools::build_image(image::kImage64K, image::Layout::Standard, fields_for(image::kImage64K, "1.00"), 13);
    dir_.write("drive.rom", rom);
    std::vector<std::pair<std::string, std::string>> env{{"ROMBURN_TRACE", file("run.trace")}};
    if (c.rom_file) env.emplace_back("ROMBURN_SIM_ROM", file("drive.rom"));
    ProgramRun run{{ROMBURN_SIM_PATH, "NEW.BIN"}, dir_.path(), env, ""};
    run.in_child = closing(c.closed);
    const ProgramOutcome outcome = run_program(run);

    EXPECT_EQ(outcome.status, 64) << outcome.err;
    expect_clean_trace(file("run.trace"), "romburn-sim");
    if (c.rom_file) {
        EXPECT_EQ(file_text(file("drive.rom")), file_text(file("NEW.BIN")));
    }
    // The trace replays to the run's own end.
    const ProgramOutcome replayed =
        run_program({{ROMBURN_SIM_PATH, "NEW.BIN"}, dir_.path(), {{"ROMBURN_SIM_REPLAY", file("run.trace")}}, ""});
    EXPECT_EQ(replayed.status, 64) << replayed.err;
}

INSTANTIATE_TEST_SUITE_P(Closed, SimWithClosedDescriptors,
                         ::testing::Values(SimClosedCase{"Error", {2}, false},
                                           SimClosedCase{"InputAndOutput", {0, 1}, true},
                                           SimClosedCase{"All", {0, 1, 2}, true}),
                         CaseName());

#ifdef ROMBURN_NOPORTS_PATH
// romburn's notes before the port grant (what /proc/ioports says, the
// missing privilege) stay out of a trace opened on a closed standard error.
TEST_F(ClosedDescriptorRun, RomburnKeepsItsNotesOutOfTheTrace) {
    ProgramRun run{{kRomburnNoPortsPath, "NEW.BIN"}, dir_.path(), {{"ROMBURN_TRACE", file("hw.trace")}}, ""};
    run.in_child = closing({2});
    run_program(run);
    expect_clean_trace(file("hw.trace"), "romburn");
}
#endif

}  // namespace
}  // namespace romburn::test
