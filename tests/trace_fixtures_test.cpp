// The kept traces of tests/traces replayed on the host: QEMU's drive, as the
// real romburn met it inside QEMU, and a whole simulated 128 KB update. A
// change to the program's traffic that QEMU's drive would not take shows
// here, without booting QEMU.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"

namespace romburn::test {
namespace {

namespace fs = std::filesystem;

// The source tree: where the README lies.
fs::path source_dir() { return fs::path(ROMBURN_README_PATH).parent_path(); }

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Every image of the QEMU check, built as run_qemu.sh builds it: without the
// sample mark, as the traces were recorded with those bytes.
void build_images(const fs::path& folder) {
    std::istringstream lines(file_text(source_dir() / "tests/qemu/images.txt"));
    for (std::string line; std::getline(lines, line);) {
        auto words = words_of(line);
        if (words.empty() || words[0][0] == '#') continue;
        words[0] = (folder / words[0]).string();
        words.insert(words.begin(), ROMBURN_UNMARKED_IMAGE_PATH);
        const auto made = run_program({words, folder, {}, ""});
        ASSERT_EQ(made.status, 0) << line << ": " << made.err;
    }
}

// The command line of a QEMU scenario (NAME|STDIN|ARGUMENTS).
std::vector<std::string> scenario_arguments(const std::string& name) {
    std::istringstream lines(file_text(source_dir() / "tests/qemu/scenarios.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + "|", 0) != 0) continue;
        return words_of(line.substr(line.find('|', name.size() + 1) + 1));
    }
    ADD_FAILURE() << "no scenario " << name;
    return {};
}

struct KeptTrace {
    const char* name;
    const char* trace;
    const char* scenario;                // the QEMU scenario it was recorded in, or null
    std::vector<std::string> arguments;  // for a trace of no QEMU scenario
    std::string transcript;
    int status;
};
using test::PrintTo;

class KeptTraceReplay : public ::testing::TestWithParam<KeptTrace> {};

TEST_P(KeptTraceReplay, GivesTheRecordedTranscriptAndStatus) {
    const KeptTrace& c = GetParam();
    ImageDir dir;
    build_images(dir.path());
    std::vector<std::string> words{ROMBURN_SIM_PATH};
    std::string transcript = c.transcript;
    int status = c.status;
    if (c.scenario != nullptr) {
        const auto arguments = scenario_arguments(c.scenario);
        words.insert(words.end(), arguments.begin(), arguments.end());
        const fs::path expected = source_dir() / "tests/qemu/expected";
        transcript = file_text(expected / (std::string(c.scenario) + ".txt"));
        status = std::stoi(file_text(expected / (std::string(c.scenario) + ".status")));
    } else {
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    }
    const auto replayed = run_program(
        {words, dir.path(), {{"ROMBURN_SIM_REPLAY", (source_dir() / "tests/traces" / c.trace).string()}}, ""});
    // The guest's console shows standard output, then the notes on standard
    // error under the real program's name.
    std::string notes = replayed.err;
    for (std::size_t at = 0; (at = notes.find("romburn-sim: ", at)) != std::string::npos; at += 9) {
        notes.replace(at, 13, "romburn: ");
    }
    EXPECT_EQ(replayed.out + (c.scenario != nullptr ? notes : std::string()), transcript);
    if (c.scenario == nullptr) {
        EXPECT_EQ(replayed.err, with_name("romburn-sim", final_status_note(0x40)));
    }
    EXPECT_EQ(replayed.status, status);
    EXPECT_EQ(replayed.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Traces, KeptTraceReplay,
    ::testing::Values(KeptTrace{"QemuDefault", "qemu-default.trace", "default", {}, "", 65},
                      KeptTrace{"QemuDefault128k", "qemu-default-128k.trace", "default-128k", {}, "", 65},
                      KeptTrace{"SimulatedUpdate128k",
                                "sim-128k-update.trace",
                                nullptr,
                                {"QX128K.BIN"},
                                "Flash Rom write program Revision : '97 Apr.21\n"
                                "Old F/W Version =  1.10\n"
                                "Calculating!\n"
                                "Executing!\n"
                                "Result F/W Version =  2.10\n"
                                "Flash Rom Write complete!!\n\n\n",
                                64}),
    CaseName());

}  // namespace
}  // namespace romburn::test
