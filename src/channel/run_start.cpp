#include "channel/run_start.h"

#include "driver/drive_positions.h"
#include "image/sample_mark.h"

namespace romburn::hw {
namespace {

// romburn-mkimage's images serve demos and the simulated PC; written into a
// drive, one would leave it without working firmware.
std::string sample_refusal_message(const char* name) {
    return std::string("romburn: refused: ") + name +
           " is a sample image made by romburn-mkimage, not firmware for any drive; real firmware comes from the "
           "drive's maker; nothing was done.\n";
}

}  // namespace

std::optional<int> start_run(Romburn& prog, int argc, const char* const* argv, Platform& notes, const RunStart& start) {
    if (const auto status = prog.command_line(argc, argv)) return status;

    // The image is known from the command line on; a sample goes no further,
    // whatever the channel.
    const Selection selected = prog.selection();
    if (image::file_is_sample(selected.image.c_str())) {
        notes.diagnostic(sample_refusal_message(selected.image.c_str()));
        return 0;
    }

    const ata::Channel& channel = channel_of(kDrivePositions[selected.position]);
    const auto verdict = check_channel(start.channel_evidence(), channel, start.force_value);
    if (!verdict.message.empty()) notes.diagnostic(verdict.message);
    if (verdict.refused) return 0;

    if (const auto reason = start.grant_ports(channel)) {
        notes.diagnostic(port_refusal_message(channel, *reason, start.running_as_root));
        return 0;
    }
    return std::nullopt;
}

}  // namespace romburn::hw
