// Whole runs on the simulated PC with a key at a chosen moment or a wait
// that lasts: what standard error says of where the run stopped and what the
// program waits for, with standard output ending where the run stopped. And
// the steps that the updater tells its platform, in order.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "driver/romburn.h"
#include "image_builder.h"
#include "sim/sim_platform.h"
#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

using sim::Fault;
using sim::SimPlatform;

constexpr std::uint64_t kSecond = 1'000'000'000;
const std::string kStart = std::string(kBanner) + "Old F/W Version =  1.00\nCalculating!\nExecuting!\n";
std::string key_note(const std::string& waiting_for, bool after_packet) {
    return with_name("romburn-sim", key_abort_note(waiting_for, after_packet));
}
std::string wait_note(const std::string& waiting_for) {
    return with_name("romburn-sim", wait_after_packet_note(waiting_for));
}

// When the key is pressed, asked at every key poll; it may keep state.
using KeyWhen = std::function<bool(const SimPlatform&)>;

// The key once the simulated clock is this far past the moment `started`
// first held.
KeyWhen seconds_after(const std::function<bool(const SimPlatform&)>& started, std::uint64_t ns) {
    auto since = std::make_shared<std::uint64_t>(0);
    return [started, ns, since](const SimPlatform& platform) {
        if (*since == 0 && started(platform)) *since = platform.now_ns();
        return *since != 0 && platform.now_ns() - *since >= ns;
    };
}

struct KeyCase {
    const char* name;
    Fault fault;
    KeyWhen key;
    std::string console;
    std::string diagnostics;
    bool flash_programmed;
};

class KeyStopsTheRun : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyStopsTheRun, StderrSaysWhereAndStdoutEndsThere) {
    const KeyCase& c = GetParam();
    ImageDir dir;
    image::ImageFields fields;
    fields.version = {'2', '.', '0', '0'};
    dir.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields));
    sim::SimSetup setup;
    setup.drive.fault = c.fault;
    // Long key-poll calls, so a wait of seconds takes few passes (the core's
    // calls are the same; only the simulated cost of each differs).
    setup.timing.kbhit_ns = 1'000'000;
    SimPlatform platform(std::move(setup));
    platform.set_key_source([&platform, key = c.key] { return key(platform); });

    Romburn program(platform, platform);
    const char* argv[] = {"romburn", "NEW.BIN"};
    EXPECT_EQ(program.run(2, argv), 0);
    EXPECT_EQ(platform.console(), c.console);
    EXPECT_EQ(platform.diagnostics(), c.diagnostics);
    EXPECT_EQ(platform.drive().flash_programmed(), c.flash_programmed);
}

bool packet_sent(const SimPlatform& platform) { return platform.drive().flash_write_packets() > 0; }

// The key once the program has written this many words to the Data register.
KeyWhen after_data_words(std::size_t words) {
    auto seen = std::make_shared<std::size_t>(0);
    auto counted = std::make_shared<std::size_t>(0);
    return [words, seen, counted](const SimPlatform& platform) {
        const auto& trace = platform.trace();
        for (; *seen < trace.size(); ++*seen) {
            if (trace[*seen].kind == trace::Kind::Out16) ++*counted;
        }
        return *counted >= words;
    };
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KeyStopsTheRun,
    ::testing::Values(
        // A key pressed before the start ends the first busy pass, after "Old ":
        // the note starts on a new line.
        KeyCase{"BeforeTheFlashWrite", Fault::None, [](const SimPlatform&) { return true; }, kBanner + "Old ",
                "\n" + key_note("the drive's answer to INQUIRY", false), false},
        KeyCase{"RightAfterTheFlashWritePacket", Fault::BusyAfterPacket, packet_sent, kStart,
                key_note("the drive to take the flash-write command and ask for the image", true), false},
        KeyCase{"AfterAWaitThatLasted", Fault::BusyAfterPacket, seconds_after(packet_sent, 6 * kSecond), kStart,
                wait_note("the drive to take the flash-write command and ask for the image") +
                    key_note("the drive to take the flash-write command and ask for the image", true),
                false},
        // A wait shorter than five seconds gets no note.
        KeyCase{"AfterAShortWait", Fault::BusyAfterPacket, seconds_after(packet_sent, 4 * kSecond), kStart,
                key_note("the drive to take the flash-write command and ask for the image", true), false},
        // INQUIRY's and the flash-write command's six packet words, then seven blocks.
        KeyCase{"DuringTheImage", Fault::None, after_data_words(6 + 6 + 7 * 2048), kStart,
                key_note("the drive to take image block 7 of 16", true), false},
        KeyCase{
            "InTheRestartWait", Fault::NoRestartSignature,
            seconds_after([](const SimPlatform& platform) { return platform.drive().flash_programmed(); }, 8 * kSecond),
            kStart,
            wait_note("the drive to restart with its new firmware") +
                key_note("the drive to restart with its new firmware", true),
            true},
        // After "Result " the console line is open again.
        KeyCase{"WhileAskingTheNewRevision", Fault::None,
                [](const SimPlatform& platform) { return platform.console().ends_with("Result "); }, kStart + "Result ",
                "\n" + key_note("the restarted drive's answer to INQUIRY", true), true},
        KeyCase{"WhileFetchingTheSenseData", Fault::WriteFails,
                [](const SimPlatform& platform) { return platform.console().ends_with("41h ERR!!\n"); },
                kStart + "Flash Rom Write 41h ERR!!\n", key_note("the drive's sense data (REQUEST SENSE)", true),
                false}),
    CaseName());

// ---- the steps the updater tells its platform

struct Told {
    std::string waiting_for;
    bool flash_write_sent;
    std::uint16_t block;
    std::uint16_t blocks;
    bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Told& t) {
    return os << "{" << t.waiting_for << ", " << t.flash_write_sent << ", " << t.block << "/" << t.blocks << "}";
}

// Keeps the steps the run tells and passes them on to the simulated PC.
class StepRecorder final : public RunObserver {
public:
    explicit StepRecorder(RunObserver& inner) : inner_(inner) {}
    void step(const RunStep& step) override {
        steps.push_back({std::string(step.waiting_for), step.flash_write_sent, step.block, step.blocks});
        words.push_back(step.waiting_for);
        inner_.step(step);
    }
    std::vector<Told> steps;
    // The words as told, not copied.
    std::vector<std::string_view> words;

private:
    RunObserver& inner_;
};

std::vector<Told> expected_steps(std::uint16_t blocks, bool success) {
    std::vector<Told> steps{{"the drive to finish its reset", false, 0, 0},
                            {"the drive's answer to INQUIRY", false, 0, 0},
                            {"the drive to be ready for the flash-write command", false, 0, 0},
                            {"the drive to take the flash-write command and ask for the image", true, 0, 0}};
    for (std::uint16_t k = 1; k <= blocks; ++k) {
        steps.push_back(
            {"the drive to take image block " + std::to_string(k) + " of " + std::to_string(blocks), true, k, blocks});
    }
    steps.push_back({"the drive to finish with the image", true, 0, 0});
    if (success) {
        steps.push_back({"the drive to restart with its new firmware", true, 0, 0});
        steps.push_back({"the restarted drive's answer to INQUIRY", true, 0, 0});
    } else {
        steps.push_back({"the drive's sense data (REQUEST SENSE)", true, 0, 0});
    }
    return steps;
}

struct StepCase {
    const char* name;
    std::uint8_t size_high;
    Fault fault;
    std::vector<Told> steps;
};

class StepsTold : public ::testing::TestWithParam<StepCase> {};

// The case's image in `dir` and the drive that takes it.
sim::SimSetup setup_for(const StepCase& c, ImageDir& dir) {
    image::ImageFields fields;
    fields.rom_size = {0x00, c.size_high};
    dir.write(kImageName, tools::build_image(c.size_high == 0x80 ? 131072 : 65536, image::Layout::Standard, fields));
    sim::SimSetup setup;
    setup.drive.fault = c.fault;
    if (c.size_high == 0x80) {
        image::ImageFields old_fields;
        old_fields.rom_size = {0x00, 0x80};
        setup.drive.rom = tools::build_image(131072, image::Layout::Standard, old_fields, 7);
    }
    return setup;
}

TEST_P(StepsTold, InTheOrderOfTheRun) {
    const StepCase& c = GetParam();
    ImageDir dir;
    SimPlatform machine(setup_for(c, dir));
    StepRecorder recorder(machine);
    auto program = program_for(machine, recorder);
    program->update();
    EXPECT_EQ(recorder.steps, c.steps);
}

// A step's words are static text: what the observer was told stays as it
// was through the later steps and after the program is gone, and no step
// builds a string.
TEST_P(StepsTold, WordsStayValidAfterTheRun) {
    const StepCase& c = GetParam();
    ImageDir dir;
    SimPlatform machine(setup_for(c, dir));
    StepRecorder recorder(machine);
    auto program = program_for(machine, recorder);
    program->update();
    program.reset();
    ASSERT_EQ(recorder.words.size(), c.steps.size());
    for (std::size_t k = 0; k < c.steps.size(); ++k)
        EXPECT_EQ(recorder.words[k], c.steps[k].waiting_for) << "step " << k;
}

INSTANTIATE_TEST_SUITE_P(Rows, StepsTold,
                         ::testing::Values(StepCase{"Success64K", 0x40, Fault::None, expected_steps(16, true)},
                                           StepCase{"Success128K", 0x80, Fault::None, expected_steps(32, true)},
                                           StepCase{"Error41", 0x40, Fault::WriteFails, expected_steps(16, false)}),
                         CaseName());

}  // namespace
}  // namespace romburn::test
