// The file that stands for the simulated drive's flash, as romburn-sim uses
// it: only a regular file of the two flash sizes is taken, its size checked
// before it is read; it must be replaceable before anything runs (file and
// folder writable, owner kept); the replace goes through the file a link
// names, keeps mode and owner, and a temporary file an interrupted replace
// left is removed by the next run; a replace that fails afterwards ends the
// run with status 2, never 64.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/layout.h"
#include "image_builder.h"
#include "sim_program/rom_file.h"
#include "support/completion_notes.h"
#include "support/run_program.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kUpdated =
    "Flash Rom write program Revision : '97 Apr.21\nOld F/W Version =  1.00\nCalculating!\nExecuting!\n"
    "Result F/W Version =  2.00\nFlash Rom Write complete!!\n\n\n";
// What a completed update writes on standard error.
const std::string kUpdatedNote = with_name("romburn-sim", final_status_note(0x40));

std::vector<std::uint8_t> old_rom() {
    return tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "1.00"), 5);
}
std::vector<std::uint8_t> new_image() {
    return tools::build_image(65536, image::Layout::Standard, fields_for(image::kImage64K, "2.00"), 6);
}

// Names in `dir` that are neither of `keep`: what a replace left behind.
std::vector<std::string> strays(const fs::path& dir, const std::vector<std::string>& keep) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) found.push_back(name);
    }
    return found;
}

bool one_prefixed_line(const std::string& text) {
    return is_one_line_note(text) && text.rfind("romburn-sim: ", 0) == 0;
}

// ---- ROM files that are refused before anything runs

struct RefusedRom {
    const char* name;
    std::function<bool(const fs::path& dir)> make;  // makes ROM.BIN in `dir`; false: not possible here
};

using test::PrintTo;

class RefusedRomFile : public ::testing::TestWithParam<RefusedRom> {};

TEST_P(RefusedRomFile, OnePrefixedLineStatus2AndNothingRuns) {
    ImageDir dir;
    dir.write("NEW.BIN", new_image());
    if (!GetParam().make(dir.path())) GTEST_SKIP() << "cannot make this kind of file here";
    const auto run = run_program(within_deadline(
        {{ROMBURN_SIM_PATH, "NEW.BIN"}, dir.path(), {{"ROMBURN_SIM_ROM", (dir.path() / "ROM.BIN").string()}}, ""}));
    ASSERT_FALSE(run.hung) << "the ROM file held the run";
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "") << "nothing of the run may start";
    EXPECT_TRUE(one_prefixed_line(run.err)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedRomFile,
    ::testing::Values(RefusedRom{"Directory", [](const fs::path& d) { return fs::create_directory(d / "ROM.BIN"); }},
                      RefusedRom{"EndlessDevice",
                                 [](const fs::path& d) {
                                     fs::create_symlink("/dev/zero", d / "ROM.BIN");
                                     return true;
                                 }},
                      RefusedRom{"FifoWithoutWriter",
                                 [](const fs::path& d) { return ::mkfifo((d / "ROM.BIN").c_str(), 0600) == 0; }},
                      RefusedRom{"SparseTebibyte",
                                 [](const fs::path& d) {
                                     const int fd = ::open((d / "ROM.BIN").c_str(), O_WRONLY | O_CREAT, 0644);
                                     const bool made = fd >= 0 && ::ftruncate(fd, off_t{1} << 40) == 0;
                                     if (fd >= 0) ::close(fd);
                                     return made;
                                 }},
                      RefusedRom{"OneByteTooLong",
                                 [](const fs::path& d) {
                                     tools::write_file((d / "ROM.BIN").string(),
                                                       std::vector<std::uint8_t>(65537, 0xFF));
                                     return true;
                                 }},
                      RefusedRom{"Missing", [](const fs::path&) { return true; }},
                      RefusedRom{"DanglingLink",
                                 [](const fs::path& d) {
                                     fs::create_symlink("gone.bin", d / "ROM.BIN");
                                     return true;
                                 }}),
    CaseName());

// ---- places where the file cannot be replaced, seen by an unprivileged user

struct Unreplaceable {
    const char* name;
    bool folder_writable;  // the folder belongs to the user who runs romburn-sim
    mode_t rom_mode;       // the ROM file belongs to someone else
};

void PrintTo(const Unreplaceable& c, std::ostream* os) { *os << c.name; }

class UnreplaceableRomFile : public ::testing::TestWithParam<Unreplaceable> {};

TEST_P(UnreplaceableRomFile, RefusedBeforeTheRunAndTheFileUntouched) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to set up another user's file";
    }
    const Unreplaceable& c = GetParam();
    ImageDir dir;
    const fs::path place = dir.path() / "place";
    fs::create_directory(place);
    tools::write_file((place / "NEW.BIN").string(), new_image());
    const auto rom = old_rom();
    tools::write_file((place / "ROM.BIN").string(), rom);
    ASSERT_EQ(::chmod((place / "ROM.BIN").c_str(), c.rom_mode), 0);
    ASSERT_EQ(::chmod(place.c_str(), 0755), 0);
    if (c.folder_writable) {
        ASSERT_EQ(::chown(place.c_str(), kNobody, kNobody), 0);
    }

    const auto run = run_program(within_deadline(
        {{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", ROMBURN_SIM_PATH, "NEW.BIN"},
         place,
         {{"ROMBURN_SIM_ROM", "ROM.BIN"}},
         ""}));
    ASSERT_FALSE(run.hung);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "") << "nothing of the run may start";
    EXPECT_TRUE(one_prefixed_line(run.err)) << run.err;
    EXPECT_EQ(tools::read_file((place / "ROM.BIN").string()), rom);
    EXPECT_EQ(strays(place, {"NEW.BIN", "ROM.BIN"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Places, UnreplaceableRomFile,
                         ::testing::Values(
                             // Anyone may write the file, but not the folder it is replaced in.
                             Unreplaceable{"FolderNotWritable", false, 0666},
                             // The folder is the user's, the file read-only for the user.
                             Unreplaceable{"FileNotWritable", true, 0644},
                             // Both writable, but a new file could not keep the owner.
                             Unreplaceable{"OwnerCannotBeKept", true, 0666}),
                         CaseName());

// ---- replacing

class RomburnSimRomFile : public ::testing::Test {
protected:
    // `adjust` changes the run before it starts (a limit of the child's).
    ProgramOutcome update(const std::string& rom_path, const std::function<void(ProgramRun&)>& adjust = {}) {
        dir_.write("NEW.BIN", new_image());
        ProgramRun run =
            within_deadline({{ROMBURN_SIM_PATH, "NEW.BIN"}, dir_.path(), {{"ROMBURN_SIM_ROM", rom_path}}, ""});
        if (adjust) adjust(run);
        return run_program(run);
    }
    fs::path at(const char* name) const { return dir_.path() / name; }
    ImageDir dir_;
};

// The file is replaced by a rename, so a hard link is left naming the old
// file: the path gets the new ROM and the other name keeps the old one, as
// romburn-sim(1) says.
TEST_F(RomburnSimRomFile, AHardLinkKeepsTheOldRomAndThePathGetsTheNewOne) {
    tools::write_file(at("ROM.BIN").string(), old_rom());
    fs::create_hard_link(at("ROM.BIN"), at("OTHER.BIN"));

    const auto run = update("ROM.BIN");

    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 64) << run.err;
    EXPECT_EQ(tools::read_file(at("ROM.BIN").string()), new_image());
    EXPECT_EQ(tools::read_file(at("OTHER.BIN").string()), old_rom());
    EXPECT_EQ(fs::hard_link_count(at("OTHER.BIN")), 1u);
}

TEST_F(RomburnSimRomFile, ALinkedFileIsUpdatedThroughTheLinkKeepingModeAndOwner) {
    fs::create_directory(at("real"));
    tools::write_file(at("real/ROM.BIN").string(), old_rom());
    ASSERT_EQ(::chmod(at("real/ROM.BIN").c_str(), 0664), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(at("real/ROM.BIN").c_str(), kNobody, kNobody), 0);
    }
    fs::create_symlink("real/ROM.BIN", at("ROM.LNK"));

    const auto run = update("ROM.LNK");

    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.out, kUpdated);
    EXPECT_EQ(run.err, kUpdatedNote);
    EXPECT_EQ(run.status, 64);
    EXPECT_TRUE(fs::is_symlink(at("ROM.LNK")));
    EXPECT_EQ(fs::read_symlink(at("ROM.LNK")), "real/ROM.BIN");
    EXPECT_EQ(tools::read_file(at("real/ROM.BIN").string()), new_image());
    struct stat info {};
    ASSERT_EQ(::stat(at("real/ROM.BIN").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    if (root) {
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_gid, kNobody);
    }
    EXPECT_EQ(strays(at("real"), {"ROM.BIN"}), std::vector<std::string>{});
    EXPECT_EQ(strays(dir_.path(), {"NEW.BIN", "ROM.LNK", "real"}), std::vector<std::string>{});
}

TEST_F(RomburnSimRomFile, ATemporaryFileLeftByAnInterruptedRunIsRemoved) {
    tools::write_file(at("ROM.BIN").string(), old_rom());
    // What a replace killed between its write and its rename leaves.
    tools::write_file(at("ROM.BIN.romburn-sim.tmp").string(), std::vector<std::uint8_t>(4096, 0x11));

    const auto run = update("ROM.BIN");

    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.out, kUpdated);
    EXPECT_EQ(run.status, 64);
    // The note on the removed file, before the run, then the run's own note.
    ASSERT_TRUE(run.err.ends_with(kUpdatedNote)) << run.err;
    const std::string removed = run.err.substr(0, run.err.size() - kUpdatedNote.size());
    EXPECT_TRUE(one_prefixed_line(removed)) << removed;
    EXPECT_NE(removed.find("ROM.BIN.romburn-sim.tmp"), std::string::npos) << removed;
    EXPECT_EQ(tools::read_file(at("ROM.BIN").string()), new_image());
    EXPECT_EQ(strays(dir_.path(), {"NEW.BIN", "ROM.BIN"}), std::vector<std::string>{});
}

// The file-size limit stands in for a full disk: the check before the run
// passes (it writes nothing), the replace afterwards cannot write the image.
TEST_F(RomburnSimRomFile, AReplaceThatFailsAfterTheRunEndsWithStatus2) {
    tools::write_file(at("ROM.BIN").string(), old_rom());
    // 8 KB, as `ulimit -f 16` sets it, with SIGXFSZ ignored: a write past the
    // limit fails instead of ending the process.
    constexpr rlim_t kFileSizeLimit = rlim_t{16} * 512;

    const auto run = update("ROM.BIN", [](ProgramRun& child) {
        child.file_size_limit = kFileSizeLimit;
        child.in_child = [] { ::signal(SIGXFSZ, SIG_IGN); };
    });
    ASSERT_FALSE(run.hung);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.out, kUpdated) << "the transcript is the run's";
    EXPECT_EQ(run.status, 2);
    // The run's own note, then the one line on the file.
    ASSERT_EQ(run.err.rfind(kUpdatedNote, 0), 0u) << run.err;
    const std::string failed = run.err.substr(kUpdatedNote.size());
    EXPECT_TRUE(one_prefixed_line(failed)) << failed;
    EXPECT_NE(failed.find("the dry run's ROM file could not be updated"), std::string::npos) << failed;
    EXPECT_EQ(tools::read_file(at("ROM.BIN").string()), old_rom());
    EXPECT_EQ(strays(dir_.path(), {"NEW.BIN", "ROM.BIN"}), std::vector<std::string>{});
}

// ---- the replace step itself

TEST(RomFileReplace, WritesBesideTheTargetAndFailsCleanlyWhenItCannot) {
    ImageDir dir;
    tools::write_file((dir.path() / "ROM.BIN").string(), old_rom());
    ASSERT_EQ(::chmod((dir.path() / "ROM.BIN").c_str(), 0640), 0);
    auto opened = sim::RomFile::open((dir.path() / "ROM.BIN").string());
    ASSERT_TRUE(std::holds_alternative<sim::RomFile>(opened)) << std::get<std::string>(opened);
    const sim::RomFile& file = std::get<sim::RomFile>(opened);
    EXPECT_EQ(file.contents(), old_rom());
    const fs::path temporary = file.temporary();
    EXPECT_EQ(temporary.parent_path(), dir.path());
    EXPECT_EQ(temporary.filename().string().rfind("ROM.BIN.romburn-sim." + std::to_string(::getpid()) + ".", 0), 0u)
        << temporary;

    // A folder in the temporary file's place: the replace cannot create it.
    fs::create_directory(file.temporary());
    const auto image = new_image();
    const int error = file.replace(image);
    EXPECT_NE(error, 0);
    EXPECT_NE(file.failure_message(error).find("the dry run's ROM file could not be updated"), std::string::npos);
    EXPECT_EQ(tools::read_file((dir.path() / "ROM.BIN").string()), old_rom());
    fs::remove(file.temporary());

    EXPECT_EQ(file.replace(image), 0);
    EXPECT_EQ(tools::read_file((dir.path() / "ROM.BIN").string()), image);
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "ROM.BIN").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::exists(file.temporary()));
}

}  // namespace
}  // namespace romburn::test
