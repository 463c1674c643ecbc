#include "medium/romburn_run.h"

#include <exception>
#include <memory>

#include "driver/romburn.h"
#include "channel/run_start.h"
#include "medium/run_platform.h"

namespace romburn::medium {

RunOutcome run_romburn(MediumSystem& system, Consoles& consoles, const std::vector<std::string>& words) {
    RunPlatform platform(system, consoles);
    auto prog = std::make_unique<Romburn>(platform, platform);
    std::vector<const char*> argv{"romburn"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    try {
        // romburn's own rules before the first port access: the medium has
        // no override, so a held channel is refused; it runs as root.
        const hw::RunStart start{[&system] { return system.channel_evidence(); },
                                 [&system](const ata::Channel& channel) { return system.grant_ports(channel); },
                                 nullptr, true};
        const auto status = hw::start_run(*prog, static_cast<int>(argv.size()), argv.data(), platform, start);
        if (status) return prog->outcome(*status);
        const int ended = prog->update();
        return prog->outcome(ended);
    } catch (const std::exception& error) {
        platform.diagnostic(std::string("romburn: internal error: ") + error.what() + "\n");
        return prog->outcome(0);
    }
}

}  // namespace romburn::medium
