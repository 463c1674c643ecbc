// romburn-medium: the boot medium's /init, the only program on the medium.
// The kernel starts it as process 1; it shows the drives and images, asks,
// runs romburn in this process and switches the PC off. Process 1 must never
// end (the kernel would panic), so after any failure it waits for ever.
//
// Anywhere else it refuses to start: it drives the IDE ports of the PC it
// runs on and belongs to the medium's own kernel, which has no ATA driver.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "cli/program_info.h"
#include "medium/linux_system.h"
#include "medium/medium_flow.h"

int main(int argc, char** argv) {
    using namespace romburn;
    if (const auto request = program_request(argc, argv)) {
        if (*request == ProgramRequest::Help) {
            std::fputs(
                "usage: romburn-medium (as process 1 of the ROMBURN boot medium)\n"
                "       romburn-medium --help | -h | --version\n"
                "\n"
                "The boot medium's /init: mounts what it needs, shows what answers at the IDE\n"
                "positions and the images in /images and on the floppy, asks, runs romburn\n"
                "and switches the PC off. /auto, when present, holds romburn's words for an\n"
                "unattended run. It runs only as process 1.\n",
                stdout);
        } else {
            std::fputs(version_line("romburn-medium").c_str(), stdout);
        }
        return 0;
    }
    if (::getpid() != 1) {
        std::fputs(
            "romburn-medium: this is the boot medium's /init and runs only as process 1 of the "
            "medium's own kernel; nothing was done.\n",
            stderr);
        return 2;
    }
    medium::LinuxSystem system;
    try {
        medium::MediumFlow(system).run();
    } catch (const std::exception& error) {
        const std::string text = std::string("\nromburn-medium: internal error: ") + error.what() +
                                 "; switch the PC off with its power switch.\n";
        system.to_screen(text);
        system.to_serial(text);
    }
    for (;;) ::pause();
}
