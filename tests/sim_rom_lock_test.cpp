// One romburn-sim run per flash ROM file: the file is locked from before the
// first port access to the end of the run, a second run on it is refused
// with one line and status 2 before it touches a port, and only the lock
// holder removes the temporary files that interrupted runs left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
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

std::vector<std::uint8_t> old_rom() {
    return tools::build_image(65536, image::Layout::Standard, fields_for(65536, "1.00"), 5);
}
std::vector<std::uint8_t> new_image() {
    return tools::build_image(65536, image::Layout::Standard, fields_for(65536, "2.00"), 6);
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An exclusive lock on a file, as another run holds it, for the object's lifetime.
class HeldLock {
public:
    explicit HeldLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool locked() const { return locked_; }

private:
    int fd_;
    bool locked_ = false;
};

class RomFileLock : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("NEW.BIN", new_image());
        dir_.write("ROM.BIN", old_rom());
    }
    ProgramOutcome update(const std::string& rom) const {
        return run_program(within_deadline({{ROMBURN_SIM_PATH, "NEW.BIN"},
                                            dir_.path(),
                                            {{"ROMBURN_SIM_ROM", rom}, {"ROMBURN_TRACE", dir_.file("run.trace")}},
                                            ""}));
    }
    ImageDir dir_;
};

// The file held by another run, named directly or through a link: refused
// before the trace is even opened, so no port was touched.
TEST_F(RomFileLock, ASecondRunIsRefusedBeforeAnyPortAccess) {
    fs::create_symlink("ROM.BIN", dir_.path() / "rom.lnk");
    for (const std::string name : {"ROM.BIN", "rom.lnk"}) {
        const HeldLock other(dir_.path() / "ROM.BIN");
        ASSERT_TRUE(other.locked());
        const auto run = update(name);
        ASSERT_FALSE(run.hung) << "the run waited for the lock";
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "romburn-sim: " + name + ": the flash ROM file is in use by another run\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE(fs::exists(dir_.path() / "run.trace")) << name;
        EXPECT_EQ(tools::read_file(dir_.file("ROM.BIN")), old_rom());
    }
    // Given up, the file is free for the next run.
    const auto run = update("ROM.BIN");
    EXPECT_EQ(run.status, 64) << run.err;
    EXPECT_EQ(tools::read_file(dir_.file("ROM.BIN")), new_image());
}

// The temporary names of earlier runs, the older fixed one included, go when
// a run holds the lock; files that only look alike stay; a run refused by
// the lock removes nothing.
TEST_F(RomFileLock, OnlyTheLockHolderRemovesLeftovers) {
    const std::vector<std::string> leftovers = {"ROM.BIN.romburn-sim.4242.a1b2c3", "ROM.BIN.romburn-sim.7.zzzzzz",
                                                "ROM.BIN.romburn-sim.tmp"};
    const std::vector<std::string> strangers = {"OTHER.BIN.romburn-sim.4242.a1b2c3", "ROM.BIN.romburn-sim.notes",
                                                "ROM.BIN.romburn-sim.42.abc",
                                                "ROM.BIN.romburn-sim.x.romburn-sim.1.abcdef"};
    for (const auto& name : leftovers) dir_.write(name, std::vector<std::uint8_t>(4096, 0x11));
    for (const auto& name : strangers) dir_.write(name, std::vector<std::uint8_t>(10, 0x22));
    const auto all = names_in(dir_.path());
    {
        const HeldLock other(dir_.path() / "ROM.BIN");
        ASSERT_TRUE(other.locked());
        EXPECT_EQ(update("ROM.BIN").status, 2);
        EXPECT_EQ(names_in(dir_.path()), all);
    }

    const auto run = update("ROM.BIN");
    EXPECT_EQ(run.status, 64);
    std::string notes;
    for (const auto& name : leftovers) {
        notes += "romburn-sim: removed " + dir_.file(name) + ", a temporary file an interrupted run left\n";
    }
    EXPECT_EQ(run.err, notes + with_name("romburn-sim", final_status_note(0x40)));
    std::vector<std::string> kept = strangers;
    kept.insert(kept.end(), {"NEW.BIN", "ROM.BIN", "run.trace"});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(dir_.path()), kept);
}

// In one process too: the lock goes with the object (moved, it stays held).
TEST_F(RomFileLock, HeldWhileTheObjectLives) {
    auto first = sim::RomFile::open(dir_.file("ROM.BIN"));
    ASSERT_TRUE(std::holds_alternative<sim::RomFile>(first)) << std::get<std::string>(first);
    {
        const sim::RomFile moved = std::move(std::get<sim::RomFile>(first));
        first = std::string("moved away");
        const auto second = sim::RomFile::open(dir_.file("ROM.BIN"));
        ASSERT_TRUE(std::holds_alternative<std::string>(second));
        EXPECT_EQ(std::get<std::string>(second),
                  dir_.file("ROM.BIN") + ": the flash ROM file is in use by another run");
        EXPECT_EQ(moved.contents(), old_rom());
    }
    const auto third = sim::RomFile::open(dir_.file("ROM.BIN"));
    EXPECT_TRUE(std::holds_alternative<sim::RomFile>(third));
}

// The temporary file lies beside the file a link names, under a name of the
// run's own that no other open gives.
TEST_F(RomFileLock, TheTemporaryNameIsTheRunsOwn) {
    fs::create_directory(dir_.path() / "real");
    tools::write_file(dir_.file("real/ROM.BIN"), old_rom());
    fs::create_symlink("real/ROM.BIN", dir_.path() / "rom.lnk");
    std::vector<std::string> names;
    for (int k = 0; k < 2; ++k) {
        const auto opened = sim::RomFile::open(dir_.file("rom.lnk"));
        ASSERT_TRUE(std::holds_alternative<sim::RomFile>(opened)) << std::get<std::string>(opened);
        const sim::RomFile& file = std::get<sim::RomFile>(opened);
        const fs::path temporary = file.temporary();
        EXPECT_EQ(temporary.parent_path(), fs::canonical(dir_.path() / "real"));
        const std::string start = "ROM.BIN.romburn-sim." + std::to_string(::getpid()) + ".";
        const std::string name = temporary.filename().string();
        EXPECT_EQ(name.rfind(start, 0), 0u) << name;
        EXPECT_EQ(name.size(), start.size() + 6) << name;
        EXPECT_FALSE(fs::exists(temporary)) << "the open leaves no temporary file";
        names.push_back(name);
    }
    EXPECT_NE(names[0], names[1]);
}

}  // namespace
}  // namespace romburn::test
