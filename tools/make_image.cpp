// romburn-mkimage: writes a sample flash ROM image with chosen identification
// fields, for demos, dry runs and tests.
//
//   romburn-mkimage OUT [--size BYTES] [--layout std|N] [--drive XY]
//                       [--rom-size WORD] [--revision ABCD] [--seed N]
//
// Every image it writes carries the sample mark, so that romburn on real
// ports, the boot medium and romburn-bootimage can tell it from a drive
// maker's firmware and refuse it; no option leaves the mark out. The image
// replaces OUT only once it is wholly on the disk; a failed write is one line
// with its reason and exit status 1, and OUT is left as it was.
#include <cstdio>
#include <cstring>

#include "cli/standard_descriptors.h"
#include "image/sample_mark.h"
#include "image_builder.h"
#include "mkimage_command.h"

int main(int argc, char** argv) {
    using namespace romburn;
    if (const int error = open_closed_standard_descriptors()) {
        std::fprintf(stderr, "romburn-mkimage: cannot open /dev/null for a closed standard descriptor: %s\n",
                     std::strerror(error));
        return 1;
    }
    const auto command = tools::read_mkimage_command(argc, argv);
    if (!command.request) return command.status;
    const auto& request = *command.request;
    auto bytes = tools::build_image(request.size, request.layout, request.fields, request.seed);
    image::write_sample_mark(bytes);
    return tools::write_image_file(request.out, bytes);
}
