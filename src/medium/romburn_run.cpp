#include "medium/romburn_run.h"

#include <exception>
#include <memory>

#include "driver/romburn.h"
#include "hw/channel_check.h"
#include "medium/run_platform.h"

namespace romburn::medium {

int run_romburn(MediumSystem& system, Consoles& consoles, const std::vector<std::string>& words) {
    RunPlatform platform(system, consoles);
    auto prog = std::make_unique<Romburn>(platform, platform);
    std::vector<const char*> argv{"romburn"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    try {
        if (const auto status = prog->command_line(static_cast<int>(argv.size()), argv.data())) return *status;

        // romburn's own rules before the first port access: the medium has
        // no override, so a held channel is refused.
        const ata::Channel channel{prog->data_reg, prog->drvcnt_reg};
        const auto verdict = hw::check_channel(system.channel_evidence(), channel, nullptr);
        if (!verdict.message.empty()) platform.diagnostic(verdict.message);
        if (verdict.refused) return 0;
        if (const auto reason = system.grant_ports(channel)) {
            platform.diagnostic(hw::port_refusal_message(channel, *reason, true));
            return 0;
        }
        return prog->update();
    } catch (const std::exception& error) {
        platform.diagnostic(std::string("romburn: internal error: ") + error.what() + "\n");
        return 0;
    }
}

}  // namespace romburn::medium
