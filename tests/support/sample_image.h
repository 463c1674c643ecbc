// Sample images as a person gets them: written by the real romburn-mkimage,
// with its mark as romburn-mkimage(1) documents it, and the words romburn
// refuses one with. The mark's text is written out here, not taken from the
// program, so a change to the mark shows as a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/image_dir.h"
#include "support/run_program.h"

namespace romburn::test {

// The mark's bytes at offset 0 of every image romburn-mkimage writes.
inline constexpr const char kSampleMarkText[] = "ROMBURN-MKIMAGE SAMPLE IMAGE: NOT FIRMWARE FOR ANY DRIVE.";
inline constexpr std::size_t kSampleMarkBytes = sizeof kSampleMarkText - 1;

// `image` with the mark over its first bytes, as far as it reaches.
inline std::vector<std::uint8_t> with_mark(std::vector<std::uint8_t> image) {
    for (std::size_t k = 0; k < kSampleMarkBytes && k < image.size(); ++k) {
        image[k] = static_cast<std::uint8_t>(kSampleMarkText[k]);
    }
    return image;
}

// Runs romburn-mkimage in `dir` with `words` (the file name among them);
// the test fails when it does not write the image.
inline void make_sample(const ImageDir& dir, std::vector<std::string> words) {
    words.insert(words.begin(), ROMBURN_MKIMAGE_PATH);
    const auto made = run_program({words, dir.path(), {}, ""});
    ASSERT_EQ(made.status, 0) << made.err;
}

// What romburn says, on real ports and on the boot medium, of a sample
// named `name` on its command line.
inline std::string sample_refusal(const std::string& name) {
    return "romburn: refused: " + name +
           " is a sample image made by romburn-mkimage, not firmware for any drive; real firmware comes from the "
           "drive's maker; nothing was done.\n";
}

}  // namespace romburn::test
