// romburn-sim's standard error as a person meets it: the decoded sense data
// and the completion row's note, the progress line on a terminal and nothing
// of it on a file, a note that never shares a line with the console text,
// and a key that ended the run taken out of the input. Standard output stays
// exactly the program's transcript whatever standard error is.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/pty.h"
#include "support/run_helpers.h"
#include "support/run_program.h"

namespace romburn::test {
namespace {

using test::PrintTo;

const std::string kStart =
    "Flash Rom write program Revision : '97 Apr.21\nOld F/W Version =  1.00\nCalculating!\nExecuting!\n";
const std::string kDumpHead =
    "\x1b[3;1H\x1b[K: Reqest Sense data is \n"
    "0001 0203 0405 0607 0809 0A0B 0C0D 0E0F 1011 1213 1415 1617 1819 1A1B 1C1D 1E1F\n"
    "\x1b[5;1H";
const std::string kComplete = "Result F/W Version =  2.00\nFlash Rom Write complete!!\n\n\n";
const std::string kNotCompleted = "Flash Rom write was not correctly completed.\n";
const std::string kKeyInInquiry =
    "romburn-sim: a key ended the run while it was waiting for the drive's answer to INQUIRY; the flash-write "
    "command had not been sent, so the drive's firmware is unchanged.\n";

std::string named(const std::string& notes) { return test::with_name("romburn-sim", notes); }

// Line breaks as a terminal's output processing hands them on (ONLCR).
std::string on_terminal(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class SimNotes : public ::testing::Test {
protected:
    void SetUp() override {
        image::ImageFields fields;
        fields.version = {'2', '.', '0', '0'};
        dir_.write("NEW.BIN", tools::build_image(65536, image::Layout::Standard, fields));
    }
    test::ProgramRun spawn(const std::string& fault, std::vector<std::string> words = {"NEW.BIN"}) const {
        test::ProgramRun s;
        s.deadline_seconds = test::kHangSeconds;
        s.args = {ROMBURN_SIM_PATH};
        s.args.insert(s.args.end(), words.begin(), words.end());
        s.folder = dir_.path();
        if (!fault.empty()) s.env.emplace_back("ROMBURN_SIM_FAULT", fault);
        return s;
    }

    test::ImageDir dir_;
};

struct RowCase {
    const char* name;
    const char* fault;
    std::string out;
    std::string err;
    int status;
    bool image_sent;  // the drive asked for the whole image
};

class SimNotesRow : public SimNotes, public ::testing::WithParamInterface<RowCase> {};

// Standard error on a file: the notes exactly, no carriage return and no
// escape sequence; standard output exactly the transcript. Standard error
// on a terminal (progress line and all) leaves standard output the same.
TEST_P(SimNotesRow, StandardErrorHoldsTheNotesAndStandardOutputStaysExact) {
    const RowCase& c = GetParam();
    const int out = test::temporary_file();
    const int err = test::temporary_file();
    auto on_files = spawn(c.fault);
    on_files.out_fd = out;
    on_files.err_fd = err;
    const auto outcome = test::run_program(on_files);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(test::file_text(out), c.out);
    const std::string err_text = test::file_text(err);
    EXPECT_EQ(err_text, c.err);
    EXPECT_EQ(err_text.find_first_of("\r\x1b"), std::string::npos);

    test::Pty pty;
    const int out_again = test::temporary_file();
    auto on_terminal_err = spawn(c.fault);
    on_terminal_err.out_fd = out_again;
    on_terminal_err.err_fd = pty.slave;
    on_terminal_err.master = pty.master;
    const auto again = test::run_program(on_terminal_err);
    ASSERT_TRUE(again.exited);
    EXPECT_EQ(again.status, c.status);
    EXPECT_EQ(test::file_text(out_again), c.out);
    EXPECT_EQ(again.master_text.find("sending block 16 of 16") != std::string::npos, c.image_sent) << again.master_text;
    EXPECT_EQ(again.master_text.find("sending block 17"), std::string::npos) << again.master_text;
    ::close(out);
    ::close(err);
    ::close(out_again);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimNotesRow,
    ::testing::Values(
        RowCase{"WriteFails", "write-fails",
                kStart + "Flash Rom Write 41h ERR!!\n" + kDumpHead + "7000 0400 0000 000a 0000 0000 0c00 0000 0000 \n",
                named("the drive reports: Hardware Error: Write error (ASC 0Ch, ASCQ 00h)\n" +
                      test::final_status_note(0x41, test::BlocksTaken{16, 16})),
                65, true},
        RowCase{"RefusePacket", "refuse-packet",
                kStart + "Gee! Err! Please,retry! \nFlash Rom Write 51h ERR!!\n" + kDumpHead +
                    "7000 0500 0000 000a 0000 0000 2400 0000 0000 \n",
                named("the drive reports: Illegal Request: Invalid field in cdb (ASC 24h, ASCQ 00h)\n" +
                      test::final_status_note(0x51)),
                81, false},
        RowCase{"Success", "none", kStart + kComplete, named(test::final_status_note(0x40)), 64, true},
        RowCase{"SuccessAsStatus00", "status-0x00", kStart + kComplete, named(test::final_status_note(0x00)), 64, true},
        RowCase{"Status50", "status-0x50", kStart + kNotCompleted, named(test::final_status_note(0x50)), 255, true},
        RowCase{"DrqStillSet", "over-ask", kStart + kNotCompleted, named(test::final_status_note(0x58)), 255, true}),
    test::CaseName());

struct ProgressCase {
    const char* name;
    std::size_t bytes;
    std::uint16_t blocks;
};

class SimProgress : public SimNotes, public ::testing::WithParamInterface<ProgressCase> {};

// On a terminal: one line that overwrites itself block by block, erased
// before the completion row's note.
TEST_P(SimProgress, OneSelfOverwritingLineOnATerminal) {
    const ProgressCase& c = GetParam();
    image::ImageFields fields;
    fields.version = {'2', '.', '0', '0'};
    fields.rom_size = {0x00, c.bytes == 131072 ? std::uint8_t{0x80} : std::uint8_t{0x40}};
    dir_.write("IMG.BIN", tools::build_image(c.bytes, image::Layout::Standard, fields));
    image::ImageFields old = fields;
    old.version = {'1', '.', '0', '0'};
    dir_.write("ROM.BIN", tools::build_image(c.bytes, image::Layout::Standard, old, 3));

    test::Pty pty;
    const int out = test::temporary_file();
    auto s = spawn("", {"IMG.BIN"});
    s.env.emplace_back("ROMBURN_SIM_ROM", (dir_.path() / "ROM.BIN").string());
    s.out_fd = out;
    s.err_fd = pty.slave;
    s.master = pty.master;
    const auto outcome = test::run_program(s);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 64);
    EXPECT_EQ(test::file_text(out), kStart + kComplete);

    std::string expected;
    for (unsigned k = 1; k <= c.blocks; ++k) {
        expected += "\rromburn-sim: sending block " + std::to_string(k) + " of " + std::to_string(c.blocks);
    }
    expected += "\r\x1b[K" + on_terminal(named(test::final_status_note(0x40)));
    EXPECT_EQ(outcome.master_text, expected);
    ::close(out);
}

INSTANTIATE_TEST_SUITE_P(Images, SimProgress,
                         ::testing::Values(ProgressCase{"Image64K", 65536, 16}, ProgressCase{"Image128K", 131072, 32}),
                         test::CaseName());

// Standard output, standard error and the keyboard on one terminal, a key
// typed before the start: the note that the key ended the run comes on a
// line of its own after "Old ", and the key is gone from the input.
struct KeyCase {
    const char* name;
    std::string keys;
};

class SimKeyOnTerminal : public SimNotes, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SimKeyOnTerminal, NoteOnItsOwnLineAndTheKeyTakenOutOfTheInput) {
    test::Pty pty;
    pty.make_raw();
    const std::string& keys = GetParam().keys;
    ASSERT_EQ(::write(pty.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    for (int k = 0; k < 200 && pty.waiting() < static_cast<int>(keys.size()); ++k) ::usleep(1000);
    ASSERT_EQ(pty.waiting(), static_cast<int>(keys.size()));

    auto s = spawn("");
    s.in_fd = s.out_fd = s.err_fd = pty.slave;
    s.master = pty.master;
    s.terminal = true;
    const auto outcome = test::run_program(s);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.master_text,
              on_terminal("Flash Rom write program Revision : '97 Apr.21\nOld \n" + kKeyInInquiry));
    EXPECT_EQ(pty.waiting(), 0) << "the key would reach the shell";
}

INSTANTIATE_TEST_SUITE_P(Keys, SimKeyOnTerminal,
                         ::testing::Values(KeyCase{"OneByte", "q"}, KeyCase{"ArrowKeySequence", "\x1b[A"}),
                         test::CaseName());

// Standard input that is no terminal: the one byte that counted as the key
// is read, the rest stays. Standard error on a file still starts the note
// on a line of its own, since standard output's line is open.
TEST_F(SimNotes, KeyFromAPipeIsReadAndTheRestStays) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_EQ(::write(pipe_ends[1], "xy", 2), 2);
    const int out = test::temporary_file();
    const int err = test::temporary_file();
    auto s = spawn("");
    s.in_fd = pipe_ends[0];
    s.out_fd = out;
    s.err_fd = err;
    const auto outcome = test::run_program(s);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(test::file_text(out), "Flash Rom write program Revision : '97 Apr.21\nOld ");
    EXPECT_EQ(test::file_text(err), "\n" + kKeyInInquiry);
    int left = -1;
    ASSERT_EQ(::ioctl(pipe_ends[0], FIONREAD, &left), 0);
    EXPECT_EQ(left, 1);
    char rest = 0;
    EXPECT_EQ(::read(pipe_ends[0], &rest, 1), 1);
    EXPECT_EQ(rest, 'y');
    for (const int fd : {pipe_ends[0], pipe_ends[1], out, err}) ::close(fd);
}

// A regular file as standard input: its one byte is read, so the file
// position the program shares with the test moves past it.
TEST_F(SimNotes, KeyFromAFileIsRead) {
    const int in = test::temporary_file();
    ASSERT_EQ(::write(in, "k", 1), 1);
    ASSERT_EQ(::lseek(in, 0, SEEK_SET), 0);
    auto s = spawn("");
    s.in_fd = in;
    const auto outcome = test::run_program(s);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(::lseek(in, 0, SEEK_CUR), 1);
    ::close(in);
}

// No key: nothing is read from standard input.
TEST_F(SimNotes, WithoutAKeyNothingIsRead) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    auto s = spawn("");
    s.in_fd = pipe_ends[0];
    const auto outcome = test::run_program(s);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 64);
    // Written after the run: still all there.
    ASSERT_EQ(::write(pipe_ends[1], "z", 1), 1);
    int left = -1;
    ASSERT_EQ(::ioctl(pipe_ends[0], FIONREAD, &left), 0);
    EXPECT_EQ(left, 1);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace romburn::test
