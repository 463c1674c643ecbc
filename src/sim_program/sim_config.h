// romburn-sim's configuration from its environment: the drive's flash ROM
// file and layout, the drive's position and the fault it shows, and the
// files that a trace must leave alone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "image/layout.h"
#include "sim/fault.h"
#include "sim/sim_setup.h"
#include "trace/trace_open.h"

namespace romburn::sim {

inline constexpr const char* kEnvRom = "ROMBURN_SIM_ROM";
inline constexpr const char* kEnvLayout = "ROMBURN_SIM_LAYOUT";
inline constexpr const char* kEnvAt = "ROMBURN_SIM_AT";
inline constexpr const char* kEnvFault = "ROMBURN_SIM_FAULT";
inline constexpr const char* kEnvReplay = "ROMBURN_SIM_REPLAY";

struct SimConfig {
    std::optional<std::string> rom_path;  // the file that mirrors the flash
    image::Layout layout = image::Layout::Standard;
    Position drive_at = Position::SecondaryMaster;
    Fault fault = Fault::None;
};

// "PM", "PS", "SM", "SS".
std::optional<Position> parse_position(std::string_view text);

// Reads the variables through `lookup` (getenv, or a table in a test); an
// unset or empty variable keeps its default. Layout, position and fault name
// are taken in any case. Returns a one-line message for an unknown value.
using EnvLookup = std::function<const char*(const char*)>;
std::variant<SimConfig, std::string> read_sim_config(const EnvLookup& lookup);

// The files a trace of the run must not replace: the image (the first
// argument), the flash ROM file and the replayed trace, those that are set.
std::vector<trace::KeptFile> files_kept_from_trace(int argc, const char* const* argv, const EnvLookup& lookup);

}  // namespace romburn::sim
