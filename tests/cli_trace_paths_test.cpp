// Where ROMBURN_TRACE may not write: a trace path that is the image, the
// flash ROM file or the replayed trace (by its own name or through a
// symbolic or hard link) is refused with one line before anything is opened
// for writing, every file left as it was; a FIFO that no process reads is
// refused at once instead of holding the program; one that is read takes the
// whole trace.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/run_program.h"
#ifdef ROMBURN_NOPORTS_PATH
#include "support/hw_program.h"
#endif
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// Fits both the built-in drive and the ROM.BIN that SetUp writes, since each starts at 1.00 and
// NEW.BIN carries 2.00.
const std::string kUpdated = console_to_executing("1.00") + completion_report("2.00");

// Every regular file in `dir` (links followed) with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Directory order is unspecified, so the map's sorting by name is what makes two snapshots
    // comparable. A file that was added or removed makes them unequal, as changed bytes do.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // The test follows links, so rom.lnk is listed with the bytes of ROM.BIN. A FIFO is left
        // out; opening one here for reading could block.
        if (fs::is_regular_file(entry.path())) files[entry.path().filename().string()] = file_text(entry.path());
    }
    return files;
}

// Two recordings of the same run may differ in the time they were made, so that one header line is
// dropped and the other comments stay in the comparison.
std::string without_date(const std::string& text) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# date: ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

class TracePaths : public ::testing::Test {
protected:
    // ROM.BIN takes part in a run only where ROMBURN_SIM_ROM names it; otherwise it just lies in
    // the folder and has to stay unchanged.
    void SetUp() override {
        dir_.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields_for(65536, "2.00"), 6));
        dir_.write("ROM.BIN", tools::build_image(65536, image::Layout::Standard, fields_for(65536, "1.00"), 5));
    }
    // The program is a parameter because both romburn-sim and romburn are run. The deadline turns
    // a program held by a FIFO into outcome.hung, so the test fails instead of waiting with it.
    ProgramOutcome run(const char* program, std::vector<std::string> words, Env env) const {
        words.insert(words.begin(), program);
        return run_program(within_deadline({words, dir_.path(), std::move(env), ""}));
    }
    ImageDir dir_;
};

// ---- the trace is one of the run's files

struct AliasCase {
    const char* name;
    // Called after SetUp and before the first snapshot, so it can link to the files already there,
    // and what it makes counts as part of the state to be kept.
    std::function<void(const fs::path& dir)> make;  // links and recorded traces the case needs
    std::vector<std::string> words;                 // romburn-sim's arguments
    Env env;
    // Paths appear in the message just as the arguments and settings gave them, not resolved.
    std::string err;
};

using test::PrintTo;

class TraceIsARunFile : public TracePaths, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(TraceIsARunFile, RefusedWithStatus2AndEveryFileAsItWas) {
    const AliasCase& c = GetParam();
    c.make(dir_.path());
    // Taken after make, or the links and the recorded trace would themselves look like changes.
    const auto before = snapshot(dir_.path());
    const auto outcome = run(ROMBURN_SIM_PATH, c.words, c.env);
    ASSERT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(snapshot(dir_.path()), before) << "a file of the run was changed";
}

// For cases that need no extra files. An empty std::function would throw when the test calls it.
void nothing(const fs::path&) {}
// Records a complete, real update, so the replay cases are refused for the shared file and not for
// a trace that cannot be read. No ROM file is set, so ROM.BIN keeps its contents.
void record_kept_trace(const fs::path& dir) {
    const auto outcome = run_program(
        within_deadline({{ROMBURN_SIM_PATH, "NEW.BIN"}, dir, {{"ROMBURN_TRACE", (dir / "keep.trace").string()}}, ""}));
    ASSERT_EQ(outcome.status, 64) << outcome.err;
}
// With "rom.lnk" as trace and "ROM.BIN" as path, the message names both as the user wrote them,
// which shows why two different names were refused.
std::string refused(const std::string& trace, const std::string& what, const std::string& path) {
    return "romburn-sim: the trace " + trace + " is the same file as " + what + " " + path + "; nothing was done.\n";
}

// The link is sometimes the trace and sometimes the run's own file, so the comparison has to work
// both ways. A hard link has no target to resolve: only the identity of the file shows that the
// two names are one. The --version case shows that the check also comes before requests that do
// not update a drive.
INSTANTIATE_TEST_SUITE_P(
    Aliases, TraceIsARunFile,
    ::testing::Values(AliasCase{"RomFileItself",
                                nothing,
                                {"NEW.BIN"},
                                {{"ROMBURN_SIM_ROM", "ROM.BIN"}, {"ROMBURN_TRACE", "ROM.BIN"}},
                                refused("ROM.BIN", "the flash ROM file", "ROM.BIN")},
                      AliasCase{"RomFileThroughASymbolicLink",
                                [](const fs::path& d) { fs::create_symlink("ROM.BIN", d / "rom.lnk"); },
                                {"NEW.BIN"},
                                {{"ROMBURN_SIM_ROM", "ROM.BIN"}, {"ROMBURN_TRACE", "rom.lnk"}},
                                refused("rom.lnk", "the flash ROM file", "ROM.BIN")},
                      AliasCase{"RomFileThroughAHardLink",
                                [](const fs::path& d) { fs::create_hard_link(d / "ROM.BIN", d / "rom.hard"); },
                                {"NEW.BIN"},
                                {{"ROMBURN_SIM_ROM", "rom.hard"}, {"ROMBURN_TRACE", "ROM.BIN"}},
                                refused("ROM.BIN", "the flash ROM file", "rom.hard")},
                      AliasCase{"RomFileBesideAProgramRequest",
                                nothing,
                                {"--version"},
                                {{"ROMBURN_SIM_ROM", "ROM.BIN"}, {"ROMBURN_TRACE", "ROM.BIN"}},
                                refused("ROM.BIN", "the flash ROM file", "ROM.BIN")},
                      AliasCase{"Image",
                                nothing,
                                {"NEW.BIN"},
                                {{"ROMBURN_SIM_ROM", "ROM.BIN"}, {"ROMBURN_TRACE", "NEW.BIN"}},
                                refused("NEW.BIN", "the image", "NEW.BIN")},
                      AliasCase{"ImageThroughAHardLink",
                                [](const fs::path& d) { fs::create_hard_link(d / "NEW.BIN", d / "new.hard"); },
                                {"NEW.BIN"},
                                {{"ROMBURN_TRACE", "new.hard"}},
                                refused("new.hard", "the image", "NEW.BIN")},
                      AliasCase{"ReplayedTrace",
                                record_kept_trace,
                                {"NEW.BIN"},
                                {{"ROMBURN_SIM_REPLAY", "keep.trace"}, {"ROMBURN_TRACE", "keep.trace"}},
                                refused("keep.trace", "the replayed trace", "keep.trace")},
                      AliasCase{"ReplayedTraceThroughASymbolicLink",
                                [](const fs::path& d) {
                                    // Recorded under its own name first; the replay then reads it
                                    // through the link while the new trace names the file
                                    // directly.
                                    record_kept_trace(d);
                                    fs::create_symlink(d / "keep.trace", d / "trace.lnk");
                                },
                                {"NEW.BIN"},
                                {{"ROMBURN_SIM_REPLAY", "trace.lnk"}, {"ROMBURN_TRACE", "keep.trace"}},
                                refused("keep.trace", "the replayed trace", "trace.lnk")}),
    CaseName());

// A trace beside the run's files, under a name of its own, is written as ever.
TEST_F(TracePaths, AnotherFileBesideTheRunFilesIsWritten) {
    // A relative link target is resolved from the link's own folder, so this reaches ROM.BIN in
    // dir_. A ROM file used through a link must not stand in the way of an unrelated trace.
    fs::create_symlink("ROM.BIN", dir_.path() / "rom.lnk");
    const auto outcome =
        run(ROMBURN_SIM_PATH, {"NEW.BIN"}, {{"ROMBURN_SIM_ROM", "rom.lnk"}, {"ROMBURN_TRACE", "run.trace"}});
    ASSERT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.out, kUpdated);
    EXPECT_EQ(outcome.status, 64);
    // rfind with position 0 can match only at the start, so 0 means that the file begins with the
    // header line.
    EXPECT_EQ(file_text(dir_.path() / "run.trace").rfind("# ROMBURN port trace\n", 0), 0u);
}

#ifdef ROMBURN_NOPORTS_PATH
// The real program's refusal comes first of all. The image's name is longer
// than 12 characters, so a romburn that let the trace through would end at
// its own refusal of the name, still before any port is touched.
TEST_F(TracePaths, RomburnRefusesATraceThatIsItsImage) {
    const std::string image = "long-image-name.bin";
    dir_.write(image, tools::build_image(65536, image::Layout::Standard, fields_for(65536, "2.00"), 6));
    fs::create_hard_link(dir_.path() / image, dir_.path() / "image.hard");
    // Tries the image's own name, then its hard link. Neither run may change the folder, so the
    // second starts from the same files.
    for (const std::string& trace : {image, std::string("image.hard")}) {
        const auto before = snapshot(dir_.path());
        const auto outcome = run(kRomburnNoPortsPath, {image}, {{"ROMBURN_TRACE", trace}});
        ASSERT_FALSE(outcome.hung);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, std::string("romburn: the trace ")
                                   .append(trace)
                                   .append(" is the same file as the image ")
                                   .append(image)
                                   .append("; nothing was done.\n"));
        // romburn ends with 0 even when it refuses, where romburn-sim ends with 2, so here the
        // message is what proves the refusal.
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(snapshot(dir_.path()), before) << trace;
    }
}
#endif

// ---- a FIFO as the trace

struct FifoCase {
    const char* name;
    const char* program;
    std::vector<std::string> words;
    std::string prefix;  // the program's name in its message
    int status;
};

class TraceIsAnUnreadFifo : public TracePaths, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(TraceIsAnUnreadFifo, RefusedAtOnce) {
    const FifoCase& c = GetParam();
    // The owner may read and write the FIFO, so permissions are not what stops the trace. An
    // ordinary open for writing would wait until some process opened the reading end, and none
    // does here.
    ASSERT_EQ(::mkfifo((dir_.path() / "fifo").c_str(), 0600), 0);
    const auto outcome = run(c.program, c.words, {{"ROMBURN_TRACE", "fifo"}});
    ASSERT_FALSE(outcome.hung) << "the FIFO held the program";
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.prefix + ": cannot write the trace fifo: it is a FIFO that no process reads\n");
    EXPECT_EQ(outcome.status, c.status);
}

// A function builds the list because the romburn case exists only in some builds, and a
// preprocessor directive inside the arguments of a macro is undefined behavior.
std::vector<FifoCase> fifo_cases() {
    std::vector<FifoCase> cases = {FifoCase{"SimVersion", ROMBURN_SIM_PATH, {"--version"}, "romburn-sim", 2},
                                   FifoCase{"SimUpdate", ROMBURN_SIM_PATH, {"NEW.BIN"}, "romburn-sim", 2}};
#ifdef ROMBURN_NOPORTS_PATH
    cases.push_back(FifoCase{"RomburnVersion", kRomburnNoPortsPath, {"--version"}, "romburn", 0});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, TraceIsAnUnreadFifo, ::testing::ValuesIn(fifo_cases()), CaseName());

// A FIFO that is read gets the same trace a file gets: its writes wait for
// the reader rather than fail.
TEST_F(TracePaths, AFifoThatIsReadTakesTheWholeTrace) {
    const fs::path fifo = dir_.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened before the program starts, so that it finds a reader. O_NONBLOCK lets this open
    // return with no writer yet, and O_CLOEXEC keeps the child from inheriting the reading end.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::atomic<bool> ended{false};
    std::string received;
    // run() returns only when the program has ended, and a FIFO holds far less than a whole trace.
    // Without a second thread to empty it, the program would wait on a full FIFO until the
    // deadline.
    std::thread drain([&] {
        char buffer[65536];
        for (;;) {
            // Read before the draining, so that one full pass still follows once the end has been
            // seen. Bytes written just before the program ended are therefore not lost.
            const bool last = ended.load();
            pollfd wait{reader, POLLIN, 0};
            ::poll(&wait, 1, 20);
            ssize_t got = 0;
            // A read gives 0 while no writer has the FIFO open and -1 when one has but nothing is
            // there yet. Both end only this inner loop, because before the program opens the FIFO
            // a 0 does not mean the end of the trace.
            while ((got = ::read(reader, buffer, sizeof buffer)) > 0)
                received.append(buffer, static_cast<std::size_t>(got));
            if (last) break;
        }
    });
    const auto through_fifo = run(ROMBURN_SIM_PATH, {"NEW.BIN"}, {{"ROMBURN_TRACE", "fifo"}});
    // Must come before the join, since the thread leaves its loop only after seeing it. No ASSERT
    // stands between the thread's start and the join: returning early would destroy a joinable
    // thread, which ends the whole test program.
    ended = true;
    drain.join();
    ::close(reader);
    // The same update into a regular file, as the measure for the FIFO's trace. Both runs start
    // from the built-in drive, so the first leaves nothing behind that could alter the second.
    const auto into_file = run(ROMBURN_SIM_PATH, {"NEW.BIN"}, {{"ROMBURN_TRACE", "run.trace"}});

    ASSERT_FALSE(through_fifo.hung);
    EXPECT_EQ(through_fifo.out, kUpdated);
    EXPECT_EQ(through_fifo.status, 64);
    EXPECT_EQ(through_fifo.err, into_file.err);
    // The image alone gives 65536 / 2 = 32768 data words, each on a line of its own, such as
    // "out16 0x170 0x5851 Data" with 24 bytes including the line break: about 786,000 bytes. A
    // trace cut short at a FIFO's usual 65536 bytes would fail here.
    EXPECT_GT(received.size(), 500'000u);
    EXPECT_EQ(without_date(received), without_date(file_text(dir_.path() / "run.trace")));
}

}  // namespace
}  // namespace romburn::test
