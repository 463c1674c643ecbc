// The image is opened without blocking and only a regular file is taken: a
// FIFO with no writer, a directory or a device is the program's open failure
// (" binary file open error.", status 0), at once and with nothing sent to
// the drive; a symbolic link to a regular image is read through.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/completion_notes.h"
#include "support/image_dir.h"
#include "support/run_helpers.h"
#include "support/run_program.h"

namespace romburn::test {
namespace {

namespace fs = std::filesystem;

const std::string kOpenFailure =
    "Flash Rom write program Revision : '97 Apr.21\nOld F/W Version =  1.00\nCalculating!\n binary file open error.\n";
const std::string kUpdated =
    "Flash Rom write program Revision : '97 Apr.21\nOld F/W Version =  1.00\nCalculating!\nExecuting!\n"
    "Result F/W Version =  2.00\nFlash Rom Write complete!!\n\n\n";

const std::string kNotRegular =
    "cannot open the image \"NEW.BIN\": not a regular file;\nthe drive's firmware was not touched.\n";

struct ImageKind {
    const char* name;
    std::function<void(const fs::path& dir)> make;  // makes NEW.BIN in `dir`
    std::string out;
    int status;
};

using test::PrintTo;

std::vector<std::uint8_t> good_image() {
    image::ImageFields fields;
    fields.version = {'2', '.', '0', '0'};
    return tools::build_image(65536, image::Layout::Standard, fields);
}

class ImageFileKind : public ::testing::TestWithParam<ImageKind> {};

TEST_P(ImageFileKind, OnlyARegularFileIsRead) {
    const ImageKind& c = GetParam();
    ImageDir dir;
    c.make(dir.path());
    const auto run = run_program(within_deadline({{ROMBURN_SIM_PATH, "NEW.BIN"}, dir.path(), {}, ""}));
    ASSERT_FALSE(run.hung) << "the open blocked";
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.out, c.out);
    // A completed update's note, or the refused image's.
    EXPECT_EQ(run.err, c.status == 64 ? with_name("romburn-sim", final_status_note(0x40))
                                      : with_name("romburn-sim", kNotRegular));
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageFileKind,
    ::testing::Values(
        ImageKind{"FifoWithoutWriter", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "NEW.BIN").c_str(), 0600), 0); },
                  kOpenFailure, 0},
        ImageKind{"Directory", [](const fs::path& d) { fs::create_directory(d / "NEW.BIN"); }, kOpenFailure, 0},
        ImageKind{"EndlessDevice", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "NEW.BIN"); },
                  kOpenFailure, 0},
        ImageKind{"LinkToRegularImage",
                  [](const fs::path& d) {
                      tools::write_file((d / "real.bin").string(), good_image());
                      fs::create_symlink("real.bin", d / "NEW.BIN");
                  },
                  kUpdated, 64},
        ImageKind{"RegularImage", [](const fs::path& d) { tools::write_file((d / "NEW.BIN").string(), good_image()); },
                  kUpdated, 64}),
    CaseName());

}  // namespace
}  // namespace romburn::test
