// The suite's writer of images without the sample mark, for the checks whose
// drive must take the image as firmware: QEMU's drive through the real
// romburn, the boot medium's boots, and the replays of the traces recorded
// with them (whose images are byte for byte what romburn-mkimage wrote
// before it marked its images). It takes romburn-mkimage's own command line.
// Built with the tests only; never installed or packaged.
#include "image_builder.h"
#include "mkimage_command.h"

int main(int argc, char** argv) {
    using namespace romburn;
    const auto command = tools::read_mkimage_command(argc, argv);
    if (!command.request) return command.status;
    const auto& request = *command.request;
    return tools::write_image_file(request.out,
                                   tools::build_image(request.size, request.layout, request.fields, request.seed));
}
