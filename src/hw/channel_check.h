// The checks made before the first port access: that no kernel driver holds
// the selected IDE channel. Driving a channel under the kernel's feet can
// corrupt the disk the kernel is using on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hw/ioports.h"

namespace romburn::hw {

// Environment variable that lets an expert drive a channel a driver holds.
// It means yes when set to 1, yes, true or on (any case); unset or empty, no
// override; any other value is refused before the first port access.
inline constexpr const char* kForceChannelVariable = "ROMBURN_FORCE_CHANNEL";

struct ChannelVerdict {
    bool refused = false;
    // One line for standard error, ended by a line break; empty when there is
    // nothing to say.
    std::string message;
};

// Decides from the text of /proc/ioports (nullopt when it could not be read)
// and the override variable's value (nullptr when unset).
ChannelVerdict check_channel(const std::optional<std::string>& ioports_text, const ata::Channel& channel,
                             const char* force_value);

// The line for a refused ioperm: not root, or a kernel (or container) that
// grants no port access at all. `reason` is the errno text.
std::string port_refusal_message(const ata::Channel& channel, const std::string& reason, bool running_as_root);

// Reads a whole file; nullopt when it cannot be opened.
std::optional<std::string> read_text_file(const char* path);

}  // namespace romburn::hw
