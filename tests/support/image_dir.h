// A fresh working directory per test for image files. The updater opens the
// image by a name of at most 12 characters relative to the current
// directory, so the test moves into this directory for its lifetime and
// removes it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace romburn::test {

class ImageDir {
public:
    ImageDir();
    ~ImageDir();
    ImageDir(const ImageDir&) = delete;
    ImageDir& operator=(const ImageDir&) = delete;

    // Writes `bytes` to `name` inside the directory.
    void write(const std::string& name, std::span<const std::uint8_t> bytes) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace romburn::test
