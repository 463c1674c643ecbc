// The trace around a platform: a whole simulated update recorded access for
// access as the program made them, the steps marked where their words begin,
// the console text and the notes kept as comments, and nothing about the
// run changed by the recording.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "driver/romburn.h"
#include "image_builder.h"
#include "sim/sim_platform.h"
#include "support/image_dir.h"
#include "support/scripted_platform.h"
#include "support/sim_run.h"
#include "support/trace_walk.h"
#include "trace/trace_format.h"
#include "trace/trace_platform.h"
#include "trace/trace_reader.h"
#include "trace/trace_writer.h"

namespace romburn::test {
namespace {

using trace::Event;
using trace::Kind;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class TracedUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00"), 7);
        dir_.write("NEW.BIN", image_);
        trace_path_ = (dir_.path() / "run.trace").string();
        const int fd = ::open(trace_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        trace::TraceWriter writer(fd);
        trace::TracePlatform traced(machine_, writer);
        Romburn program(traced, machine_);
        const char* argv[] = {"romburn", "NEW.BIN"};
        status_ = program.run(2, argv);
        ASSERT_EQ(writer.finish(), std::nullopt);
        text_ = file_text(trace_path_);
    }

    ImageDir dir_;
    std::vector<std::uint8_t> image_;
    sim::SimPlatform machine_;
    std::string trace_path_;
    int status_ = -1;
    std::string text_;
};

// Every access the machine saw, in order, is in the trace with the value
// the program read or wrote.
TEST_F(TracedUpdate, HoldsEveryAccessInOrder) {
    EXPECT_EQ(status_, 64);
    auto parsed = trace::parse_trace(text_);
    ASSERT_TRUE(std::holds_alternative<trace::Trace>(parsed)) << std::get<std::string>(parsed);
    const auto& recorded = std::get<trace::Trace>(parsed);
    const auto events = events_of(recorded);
    std::size_t index = 0;
    for (const trace::Event& access : machine_.trace()) {
        ASSERT_LT(index, events.size()) << "the trace ends at access " << index;
        ASSERT_EQ(events[index], access) << "access " << index;
        ++index;
    }
    EXPECT_EQ(events.size(), index);
    EXPECT_GT(index, 100'000u);  // the restart wait's passes, expanded
}

// "# inquiry", "# flash write" and "# request sense" stand right before the
// packet's first word; "# data out block N" before word (N - 1) * 2048 of
// the image.
TEST_F(TracedUpdate, MarksEachPacketAndEachImageBlockBeforeItsFirstWord) {
    const auto lines = lines_of(text_);
    std::vector<std::string> marks;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        if (lines[k].rfind("# ", 0) != 0 || lines[k].rfind("# console", 0) == 0) continue;
        if (lines[k].find(':') != std::string::npos) continue;  // the header
        marks.push_back(lines[k] + " | " + lines[k + 1]);
    }
    auto word_line = [&](std::size_t block) {
        const std::size_t at = (block - 1) * 4096;
        char text[40];
        std::snprintf(text, sizeof text, "out16 0x170 0x%04x Data", image_[at] | (image_[at + 1] << 8));
        return std::string(text);
    };
    std::vector<std::string> expected{"# inquiry | out16 0x170 0x0012 Data", "# flash write | out16 0x170 0x00c7 Data"};
    for (std::size_t block = 1; block <= 16; ++block) {
        expected.push_back("# data out block " + std::to_string(block) + " | " + word_line(block));
    }
    expected.push_back("# inquiry | out16 0x170 0x0012 Data");
    EXPECT_EQ(marks, expected);
}

TEST_F(TracedUpdate, KeepsTheConsoleTextAsCommentsLineByLine) {
    std::string quoted_console;
    for (const auto& line : lines_of(text_)) {
        if (line.rfind("# console ", 0) == 0) quoted_console += line.substr(10) + "|";
    }
    EXPECT_EQ(quoted_console,
              "\"Flash Rom write program Revision : '97 Apr.21\\n\"|\"Old \"|\"F/W Version =  1.00\\n\"|"
              "\"Calculating!\\n\"|\"Executing!\\n\"|\"Result \"|\"F/W Version =  2.00\\n\"|"
              "\"Flash Rom Write complete!!\\n\"|\"\\n\"|\"\\n\"|");
    EXPECT_EQ(machine_.console(),
              "Flash Rom write program Revision : '97 Apr.21\nOld F/W Version =  1.00\nCalculating!\n"
              "Executing!\nResult F/W Version =  2.00\nFlash Rom Write complete!!\n\n\n");
}

// What the program reads through the trace is what the platform answered,
// and every call reaches the platform once.
TEST(TracePlatform, ForwardsEveryCallOnceAndPassesTheAnswersBack) {
    ScriptedPlatform inner;
    inner.script(0x177, {0x58});
    inner.script(0x170, {0x8005});
    inner.clock = {1593835520};
    inner.press_key_after(3);
    char name[] = "/tmp/romburn-trace-platform-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    {
        trace::TraceWriter writer(fd);
        trace::TracePlatform traced(inner, writer);
        EXPECT_EQ(traced._inp(0x177), 0x58);
        traced._outp(0x176, 0xB0);
        EXPECT_EQ(traced._inpw(0x170), 0x8005);
        traced._outpw(0x170, 0x0003);
        EXPECT_TRUE(traced._kbhit());
        EXPECT_EQ(traced.time(), 1593835520u);
        traced.write("two\nlines");
        traced.diagnostic("romburn: a note\n");
        EXPECT_EQ(writer.finish(), std::nullopt);
    }
    EXPECT_EQ(inner.trace, (std::vector<trace::Event>{in8(0x177, 0x58),
                                                      out8(0x176, 0xB0),
                                                      in16(0x170, 0x8005),
                                                      out16(0x170, 0x0003),
                                                      {trace::Kind::KbHit, 0, 1},
                                                      {trace::Kind::Time, 0, 1593835520}}));
    EXPECT_EQ(inner.console, "two\nlines");
    EXPECT_EQ(inner.diagnostics, "romburn: a note\n");
    EXPECT_EQ(file_text(name),
              "in8 0x177 0x58 Status DRDY DSC DRQ\n"
              "out8 0x176 0xb0 Drive Select\n"
              "in16 0x170 0x8005 Data\n"
              "out16 0x170 0x0003 Data\n"
              "kbhit 1\n"
              "time 1593835520\n"
              "# console \"two\\n\"\n"
              "# console \"lines\"\n"
              "# note \"romburn: a note\\n\"\n");
    ::unlink(name);
}

// A long line of text is cut into comment lines, none of them cut short by
// the writer: taken together they give the whole text back.
TEST(TracePlatform, LongConsoleTextIsCutIntoCommentLinesThatFit) {
    ScriptedPlatform inner;
    char name[] = "/tmp/romburn-trace-platform-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    std::string text;
    for (int k = 0; k < 3000; ++k) text += static_cast<char>(k % 3 == 0 ? '\x1b' : 'a' + k % 26);
    text += "\nend\n";
    {
        trace::TraceWriter writer(fd);
        trace::TracePlatform traced(inner, writer);
        traced.write(text);
        EXPECT_EQ(writer.finish(), std::nullopt);
    }
    const auto lines = lines_of(file_text(name));
    ::unlink(name);
    ASSERT_GE(lines.size(), 5u);
    std::string quoted_back;
    for (const auto& line : lines) {
        ASSERT_EQ(line.rfind("# console \"", 0), 0u) << line;
        ASSERT_EQ(line.back(), '"');
        quoted_back += line.substr(11, line.size() - 12);
    }
    std::string quoted_text;
    trace::append_quoted(quoted_text, text);
    EXPECT_EQ("\"" + quoted_back + "\"", quoted_text);
    EXPECT_EQ(lines.back(), "# console \"end\\n\"");
}

}  // namespace
}  // namespace romburn::test
