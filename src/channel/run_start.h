// The steps of a run before its first port access, shared by romburn on a
// Linux host and by the boot medium's program: romburn's command line, the
// refusal of a sample image, the check that no kernel driver holds the
// selected channel, and the grant of its ports.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "device/ata.h"
#include "driver/romburn.h"
#include "channel/channel_check.h"
#include "platform/platform.h"

namespace romburn::hw {

// What the system a run starts on supplies.
struct RunStart {
    // What the kernel shows of the drivers on the IDE channels; read only
    // once the command line has named the channel.
    std::function<ChannelEvidence()> channel_evidence;
    // The right to reach the channel's ports (ioperm); the reason on refusal.
    std::function<std::optional<std::string>(const ata::Channel&)> grant_ports;
    // The override variable's value; nullptr: no override.
    const char* force_value = nullptr;
    // Whether a refused grant is told as a kernel that grants no ports
    // rather than a run without root.
    bool running_as_root = false;
};

// Reads the command line, then refuses a sample image (one that carries
// romburn-mkimage's mark), a held channel or ungranted ports with a line on
// `notes`. Returns the exit status when the run ends here; nullopt when the
// update may begin.
std::optional<int> start_run(Romburn& prog, int argc, const char* const* argv, Platform& notes, const RunStart& start);

}  // namespace romburn::hw
