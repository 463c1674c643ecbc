#include "channel/channel_check.h"

#include <cstdio>
#include <memory>

#include "channel/pci_ide.h"
#include "driver/ascii_case.h"

namespace romburn::hw {
namespace {

// What the override variable asks for. Unset or empty: no override. The
// yes-values, in any case: 1, yes, true, on. Any other value is a mistake the
// program cannot read (a "y", a "0" meant as no, a typo of yes) and is refused
// rather than guessed at, because one reading drives a channel a driver holds.
enum class Force { No, Yes, Unreadable };

Force force_requested(const char* value) {
    if (value == nullptr || *value == '\0') return Force::No;
    const std::string word = ascii_lower(value);
    if (word == "1" || word == "yes" || word == "true" || word == "on") return Force::Yes;
    return Force::Unreadable;
}

std::string channel_text(const ata::Channel& channel) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%X-0x%X and 0x%X", static_cast<unsigned>(channel.base),
                  static_cast<unsigned>(channel.last()), static_cast<unsigned>(channel.control));
    return text;
}

}  // namespace

ChannelVerdict check_channel(const ChannelEvidence& evidence, const ata::Channel& channel, const char* force_value) {
    const std::string force_name = kForceChannelVariable;
    const Force asked = force_requested(force_value);
    if (asked == Force::Unreadable) {
        return {true, "romburn: refused: " + force_name + "=" + force_value +
                          " is not one of 1, yes, true, on (any case); unset it, or set it to one of them to drive "
                          "ports " +
                          channel_text(channel) + " at your own risk; nothing was done.\n"};
    }
    const bool force = asked == Force::Yes;
    const auto refuse_or_warn = [&](const std::string& held) -> ChannelVerdict {
        if (force) {
            return {false, "romburn: warning: " + held + "; " + force_name +
                               "=1 drives the channel anyway, which can corrupt the disk the kernel uses there.\n"};
        }
        return {true, "romburn: refused: " + held +
                          "; free the channel first (unbind or do not load that driver); nothing was done.\n"};
    };

    // A driver named over the channel's ports, then a driver bound to the
    // controller that decodes them: either holds the channel.
    const bool hidden = evidence.ioports_text && addresses_hidden(*evidence.ioports_text);
    if (evidence.ioports_text && !hidden) {
        const auto claims = channel_claims(*evidence.ioports_text, channel);
        if (!claims.empty()) return refuse_or_warn(describe_claims(claims));
    }
    if (!evidence.sysfs_root.empty()) {
        const auto bindings = ide_bindings(evidence.sysfs_root, channel);
        if (!bindings.empty()) {
            return refuse_or_warn("the kernel driver " + bindings.front().driver + " is bound to the IDE controller " +
                                  bindings.front().function + ", which decodes ports " + channel_text(channel));
        }
    }

    // No driver seen, but /proc/ioports could not show one.
    if (!evidence.ioports_text) {
        if (force) {
            return {false, "romburn: warning: /proc/ioports is unreadable; " + force_name + "=1 drives ports " +
                               channel_text(channel) + " unchecked.\n"};
        }
        return {true, "romburn: cannot read /proc/ioports to see whether a kernel driver holds ports " +
                          channel_text(channel) + "; nothing was done (mount /proc, or set " + force_name +
                          "=1 at your own risk).\n"};
    }
    if (hidden) {
        if (force) {
            return {false, "romburn: warning: /proc/ioports hides its addresses; " + force_name + "=1 drives ports " +
                               channel_text(channel) + " unchecked.\n"};
        }
        return {true,
                "romburn: /proc/ioports hides its addresses (every range reads 0000-0000 without "
                "CAP_SYS_ADMIN), so it cannot show whether a kernel driver holds ports " +
                    channel_text(channel) + "; nothing was done (run as root, or set " + force_name +
                    "=1 at your own risk).\n"};
    }
    return {};
}

ChannelVerdict check_channel(const std::optional<std::string>& ioports_text, const ata::Channel& channel,
                             const char* force_value) {
    return check_channel(ChannelEvidence{ioports_text, {}}, channel, force_value);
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
    // stdio rather than a stream: the boot medium's static program then
    // carries no stream and locale library.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::string text;
    char piece[4096];
    std::size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file.get())) > 0) text.append(piece, got);
    if (std::ferror(file.get()) != 0) return std::nullopt;
    return text;
}

ChannelEvidence system_channel_evidence() { return {read_text_file("/proc/ioports"), "/sys"}; }

}  // namespace romburn::hw
