/*
 * Takes a run through its gates in order, command line, channel check and port grant, and stops at
 * the first that ends it.
 */
#include "hw/run_start.h"

namespace romburn::hw {

std::optional<int> start_run(Romburn& prog, int argc, const char* const* argv, Platform& notes, const RunStart& start) {
    if (const auto status = prog.command_line(argc, argv)) return status;

    const ata::Channel channel{prog.data_reg, prog.drvcnt_reg};
    const auto verdict = check_channel(start.channel_evidence(), channel, start.force_value);
    // A message without a refusal is a warning, and the run goes on to the grant.
    if (!verdict.message.empty()) notes.diagnostic(verdict.message);
    if (verdict.refused) return 0;

    if (const auto reason = start.grant_ports(channel)) {
        notes.diagnostic(port_refusal_message(channel, *reason, start.running_as_root));
        return 0;
    }
    return std::nullopt;
}

}  // namespace romburn::hw
