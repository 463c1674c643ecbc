#include "sim_program/sim_config.h"

#include "driver/ascii_case.h"

#include "trace/trace_session.h"

namespace romburn::sim {
namespace {

// The values are read in any case, as the program's own option word is:
// positions and layouts are compared upper-cased, fault names lower-cased.
enum class Case { Upper, Lower };

std::string folded(std::string_view text, Case to) { return to == Case::Upper ? ascii_upper(text) : ascii_lower(text); }

}  // namespace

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
        const std::string word = folded(*layout, Case::Upper);
        if (word == "N") {
            config.layout = image::Layout::N;
        } else if (word != "STD") {
            return std::string(kEnvLayout) + "=" + std::string(*layout) + ": use N or STD";
        }
    }
    if (const auto at = value(kEnvAt)) {
        const auto position = parse_position(folded(*at, Case::Upper));
        if (!position) return std::string(kEnvAt) + "=" + std::string(*at) + ": use PM, PS, SM or SS";
        config.drive_at = *position;
    }
    if (const auto name = value(kEnvFault)) {
        const auto fault = parse_fault(folded(*name, Case::Lower));
        if (!fault)
            return std::string(kEnvFault) + "=" + std::string(*name) +
                   ": unknown fault; known: " + std::string(fault_names());
        config.fault = *fault;
    }
    return config;
}

std::vector<trace::KeptFile> files_kept_from_trace(int argc, const char* const* argv, const EnvLookup& lookup) {
    std::vector<trace::KeptFile> kept = trace::image_argument(argc, argv);
    if (const char* rom = lookup(kEnvRom); rom != nullptr && *rom != '\0') kept.push_back({"the flash ROM file", rom});
    if (const char* replayed = lookup(kEnvReplay); replayed != nullptr && *replayed != '\0') {
        kept.push_back({"the replayed trace", replayed});
    }
    return kept;
}

}  // namespace romburn::sim
