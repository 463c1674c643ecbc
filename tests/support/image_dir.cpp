/*
 * Gives a test a fresh directory and makes it the process's working directory, so relative paths
 * land there until the destructor restores the previous one and deletes the tree. Nested objects
 * must therefore end in reverse order.
 */
#include "support/image_dir.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "image_builder.h"

namespace romburn::test {

// An unreadable file fails the test but does not stop it: the caller gets an empty string.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

ImageDir::ImageDir() : previous_(std::filesystem::current_path()) {
    // Named after the test and the process; the count keeps two directories
    // of one test apart.
    static int made = 0;
    // Null outside a running test, so construct an ImageDir only within one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("romburn_") + info->test_suite_name() + "_" + info->name();
    // Parameterized names hold slashes, which would nest directories: "Sizes/Read" becomes
    // "Sizes_Read".
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    name += "_" + std::to_string(::getpid()) + "_" + std::to_string(made++);
    path_ = std::filesystem::path(::testing::TempDir()) / name;
    // Process ids recur; leftovers under the same name would distort entries().
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                            std::filesystem::perms::others_exec);
    std::filesystem::current_path(path_);
}

ImageDir::~ImageDir() {
    // The error_code overloads keep a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ImageDir::write(const std::string& name, std::span<const std::uint8_t> bytes) const {
    tools::write_file(file(name), bytes);
}

// Counts direct children only; a subdirectory is one entry, whatever it holds.
std::size_t ImageDir::entries() const {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(path_), std::filesystem::directory_iterator()));
}

}  // namespace romburn::test
