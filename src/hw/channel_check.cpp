#include "hw/channel_check.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace romburn::hw {
namespace {

bool force_requested(const char* value) { return value != nullptr && std::string_view(value) == "1"; }

std::string channel_text(const ata::Channel& channel) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%X-0x%X and 0x%X", static_cast<unsigned>(channel.base),
                  static_cast<unsigned>(channel.last()), static_cast<unsigned>(channel.control));
    return text;
}

}  // namespace

ChannelVerdict check_channel(const std::optional<std::string>& ioports_text, const ata::Channel& channel,
                             const char* force_value) {
    const bool force = force_requested(force_value);
    if (!ioports_text) {
        if (force) {
            return {false, "romburn: warning: /proc/ioports is unreadable; " + std::string(kForceChannelVariable) +
                               "=1 drives ports " + channel_text(channel) + " unchecked.\n"};
        }
        return {true, "romburn: cannot read /proc/ioports to see whether a kernel driver holds ports " +
                          channel_text(channel) + "; nothing was done (mount /proc, or set " +
                          kForceChannelVariable + "=1 at your own risk).\n"};
    }
    const auto claims = channel_claims(*ioports_text, channel);
    if (claims.empty()) return {};
    if (force) {
        return {false, "romburn: warning: " + describe_claims(claims) + "; " + kForceChannelVariable +
                           "=1 drives the channel anyway, which can corrupt the disk the kernel uses there.\n"};
    }
    return {true, "romburn: refused: " + describe_claims(claims) +
                      "; free the channel first (unbind or do not load that driver); nothing was done.\n"};
}

std::string port_refusal_message(const ata::Channel& channel, const std::string& reason, bool running_as_root) {
    if (!running_as_root) {
        return "romburn: not running as root, so the kernel does not grant the I/O ports " + channel_text(channel) +
               " (" + reason + "); run it as root, for example: sudo romburn IMAGE.BIN [option]; nothing was done.\n";
    }
    return "romburn: the kernel refused the I/O ports " + channel_text(channel) + " (" + reason +
           "); it needs x86 Linux with ioperm and the CAP_SYS_RAWIO capability, outside a restricted container; "
           "nothing was done.\n";
}

std::optional<std::string> read_text_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace romburn::hw
