// romburn on x86 Linux: the updater driving a real IDE channel by port I/O.
//
// Before the first port access it makes sure that no kernel driver holds the
// channel and that the kernel grants the ports; either failure ends the run
// with a one-line message on standard error and exit status 0. With
// ROMBURN_TRACE=PATH the run is recorded at register level (a trace that
// cannot be written, that is the image itself or a FIFO nobody reads is
// refused the same way, before anything runs).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <unistd.h>

#include "cli/standard_descriptors.h"
#include "driver/help_version.h"
#include "driver/romburn.h"
#include "hw/linux_platform.h"
#include "channel/run_start.h"
#include "trace/trace_session.h"

int main(int argc, char** argv) {
    using namespace romburn;
    if (const int error = open_closed_standard_descriptors()) {
        std::fprintf(stderr, "romburn: cannot open /dev/null for a closed standard descriptor: %s\n",
                     std::strerror(error));
        return 0;
    }
    hw::LinuxPlatform platform;
    // The trace never takes the place of the image the run reads.
    auto traced = trace::open_requested_trace(std::getenv(trace::kEnvTrace), "romburn", argc, argv, platform,
                                              trace::image_argument(argc, argv));
    if (!traced.error.empty()) {
        platform.diagnostic("romburn: " + traced.error + "\n");
        return 0;
    }
    // The updater and the notes below go through the trace when there is one.
    Platform& used = traced.platform_or(platform);
    // --help, -h and --version: answered before anything else, no port touched.
    if (const auto answered = answer_program_request("romburn", argc, argv, used)) return *answered;
    Romburn prog(used, platform);
    try {
        const hw::RunStart start{hw::system_channel_evidence,
                                 [&platform](const ata::Channel& channel) { return platform.grant_ports(channel); },
                                 std::getenv(hw::kForceChannelVariable), ::geteuid() == 0};
        if (const auto status = hw::start_run(prog, argc, argv, used, start)) return *status;

        // From the flash-write packet on, neither a failed output nor a
        // signal cuts the image short.
        platform.guard_flash_write();
        platform.start_keyboard();
        const int status = prog.update();
        platform.stop_keyboard();
        platform.end_run();
        return status;
    } catch (const std::exception& error) {
        platform.stop_keyboard();
        platform.end_run();
        used.diagnostic(std::string("romburn: internal error: ") + error.what() + "\n");
        return 0;
    }
}
