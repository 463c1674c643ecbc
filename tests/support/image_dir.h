// A fresh working directory per test for image and ROM files. The updater
// opens the image by a name of at most 12 characters relative to the current
// directory, so the test moves into this directory for its lifetime and
// removes it afterwards. Other users may read and enter it, so a program run
// under another user id finds its files there too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace romburn::test {

// The whole contents of a file as text; empty (and a test failure) when it
// cannot be read.
std::string file_text(const std::filesystem::path& path);

class ImageDir {
public:
    ImageDir();
    ~ImageDir();
    ImageDir(const ImageDir&) = delete;
    ImageDir& operator=(const ImageDir&) = delete;

    // Writes `bytes` to `name` inside the directory.
    void write(const std::string& name, std::span<const std::uint8_t> bytes) const;
    // The full path of `name` inside the directory.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // How many entries the directory holds.
    std::size_t entries() const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace romburn::test
