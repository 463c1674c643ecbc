// romburn-mkimage's command line, read once for the program and for the
// suite's writer of unmarked images, so both take exactly the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/layout.h"

namespace romburn::tools {

// The image a command line asks for.
struct SampleRequest {
    std::string out;
    std::size_t size = 0;
    image::Layout layout = image::Layout::Standard;
    image::ImageFields fields;
    std::uint32_t seed = 0;
};

// What a command line comes to: the image to write, or, when the help, the
// version or a refusal has been printed, no image and the exit status.
struct MkimageCommand {
    std::optional<SampleRequest> request;
    int status = 0;
};

// Reads romburn-mkimage's words; prints the help, the version and every
// refusal itself.
MkimageCommand read_mkimage_command(int argc, char** argv);

// Replaces `out` with `bytes` as a whole; a failure is one line on standard
// error. Returns the exit status.
int write_image_file(const std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace romburn::tools
