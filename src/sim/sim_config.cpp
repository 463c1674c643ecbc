#include "sim/sim_config.h"

namespace romburn::sim {

// Matches upper case exactly, so the caller folds first: "sm" gives nullopt here.
std::optional<Position> parse_position(std::string_view text) {
    if (text == "PM") return Position::PrimaryMaster;
    if (text == "PS") return Position::PrimarySlave;
    if (text == "SM") return Position::SecondaryMaster;
    if (text == "SS") return Position::SecondarySlave;
    return std::nullopt;
}

std::variant<SimConfig, std::string> read_sim_config(const EnvLookup& lookup) {
    auto value = [&](const char* name) -> std::optional<std::string_view> {
        const char* text = lookup(name);
        if (text == nullptr || *text == '\0') return std::nullopt;
        return std::string_view(text);
    };
    SimConfig config;
    if (const auto rom = value(kEnvRom)) config.rom_path = std::string(*rom);
    if (const auto layout = value(kEnvLayout)) {
        if (*layout == "N") {
            config.layout = image::Layout::N;
        } else if (*layout != "STD") {
            return std::string(kEnvLayout) + "=" + std::string(*layout) + ": use N or STD";
        }
    }
    if (const auto at = value(kEnvAt)) {
        const auto position = parse_position(*at);
        if (!position) return std::string(kEnvAt) + "=" + std::string(*at) + ": use PM, PS, SM or SS";
        config.drive_at = *position;
    }
    if (const auto name = value(kEnvFault)) {
        const auto fault = parse_fault(*name);
        if (!fault) return std::string(kEnvFault) + "=" + std::string(*name) + ": unknown fault; known: " + std::string(fault_names());
        config.fault = *fault;
    }
    return config;
}

}  // namespace romburn::sim
