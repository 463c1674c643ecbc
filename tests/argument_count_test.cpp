// The argument count on a command line of more words than a 16-bit signed
// count holds: such a line has more than one word after the name, so the
// option is not read and the update goes to the default position
// (secondary master, standard layout). The count must never wrap into 3
// (the option read), below 2 (" Error") or negative.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/ata.h"
#include "driver/romburn.h"
#include "image_builder.h"
#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"
#include "support/run_program.h"
#include "support/scripted_platform.h"

namespace romburn::test {
namespace {

struct CountCase {
    const char* name;
    std::size_t extra_words;  // words after "NEW.BIN /PM"
};

using test::PrintTo;

// The words of `romburn NEW.BIN /PM` followed by `extra` more words.
std::vector<std::string> words_with_extra(std::size_t extra) {
    std::vector<std::string> words{"romburn", "NEW.BIN", "/PM"};
    words.resize(words.size() + extra, "x");
    return words;
}

class LongCommandLine : public ::testing::TestWithParam<CountCase> {};

TEST_P(LongCommandLine, TakesTheDefaultPositionAndReadsNoOption) {
    const auto words = words_with_extra(GetParam().extra_words);
    std::vector<const char*> argv;
    argv.reserve(words.size());
    for (const auto& word : words) argv.push_back(word.c_str());
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    RomburnTestView view = run_state(program);

    EXPECT_EQ(program->command_line(static_cast<int>(argv.size()), argv.data()), std::nullopt);

    EXPECT_STREQ(view.inputName.data(), "NEW.BIN");
    EXPECT_STREQ(view.drv_parameter.data(), "");
    EXPECT_EQ(view.m_s_drv, 0);
    EXPECT_EQ(view.drv_kind, 0);
    EXPECT_EQ(view.data_reg, ata::kSecondary.port(ata::kOffsetData));
    EXPECT_EQ(view.status_reg, ata::kSecondary.port(ata::kOffsetStatusCommand));
    EXPECT_EQ(view.drvcnt_reg, ata::kSecondary.control);
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(platform.diagnostics, "");
    EXPECT_TRUE(platform.trace.empty());
}

// Argument counts (the name and "NEW.BIN /PM" included) that a 16-bit cut
// would turn into 3, a negative number, 0 and the most negative value.
INSTANTIATE_TEST_SUITE_P(Counts, LongCommandLine,
                         ::testing::Values(CountCase{"CountOf65539", 65536}, CountCase{"CountOf40003", 40000},
                                           CountCase{"CountOf65536", 65533}, CountCase{"CountOf32768", 32765},
                                           CountCase{"CountOf32767", 32764}, CountCase{"CountOf131075", 131072}),
                         CaseName());

// The same through the executable: the drive at secondary master (the
// simulator's default) is updated, whatever the count.
class LongCommandLineRun : public ::testing::TestWithParam<CountCase> {};

TEST_P(LongCommandLineRun, UpdatesTheDriveAtSecondaryMaster) {
    ImageDir dir;
    image::ImageFields fields;
    fields.version = {'2', '.', '0', '0'};
    dir.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields));
    auto words = words_with_extra(GetParam().extra_words);
    words[0] = ROMBURN_SIM_PATH;

    const auto outcome = run_program({words, dir.path(), {}, ""});

    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.out,
              "Flash Rom write program Revision : '97 Apr.21\nOld F/W Version =  1.00\nCalculating!\nExecuting!\n"
              "Result F/W Version =  2.00\nFlash Rom Write complete!!\n\n\n");
    EXPECT_EQ(outcome.err, with_name("romburn-sim", final_status_note(0x40)));
    EXPECT_EQ(outcome.status, 64);
}

INSTANTIATE_TEST_SUITE_P(Counts, LongCommandLineRun,
                         ::testing::Values(CountCase{"CountOf65539", 65536}, CountCase{"CountOf40003", 40000}),
                         CaseName());

}  // namespace
}  // namespace romburn::test
