/*
 * Decides, before any port is touched, whether a run may drive an IDE channel, and words the
 * refusals and warnings. The override value is judged first, then the text of /proc/ioports is
 * searched for claims on the channel; the caller passes both in. A verdict with a message is not
 * always a refusal: a forced run gets a warning and goes on.
 */
#include "hw/channel_check.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace romburn::hw {
namespace {

// What the override variable asks for. Unset or empty: no override. The
// yes-values, in any case: 1, yes, true, on. Any other value is a mistake the
// program cannot read (a "y", a "0" meant as no, a typo of yes) and is refused
// rather than guessed at, because one reading drives a channel a driver holds.
enum class Force { No, Yes, Unreadable };

// Folds ASCII letters by hand, so the locale plays no part, then compares the whole word: "YES"
// becomes "yes" and matches, while "yes " with a trailing space is unreadable.
Force force_requested(const char* value) {
    if (value == nullptr || *value == '\0') return Force::No;
    std::string word(value);
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (word == "1" || word == "yes" || word == "true" || word == "on") return Force::Yes;
    return Force::Unreadable;
}

// Base 0x1F0, last port 0x1F7 and control port 0x3F6 give "0x1F0-0x1F7 and 0x3F6"; the range
// includes its last port.
std::string channel_text(const ata::Channel& channel) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%X-0x%X and 0x%X", static_cast<unsigned>(channel.base),
                  static_cast<unsigned>(channel.last()), static_cast<unsigned>(channel.control));
    return text;
}

}  // namespace

ChannelVerdict check_channel(const std::optional<std::string>& ioports_text, const ata::Channel& channel,
                             const char* force_value) {
    const Force asked = force_requested(force_value);
    // Comes before the claims are looked at, so a mistyped value stops the run even on a free
    // channel. The value cannot be null here, because null reads as No.
    if (asked == Force::Unreadable) {
        return {true, "romburn: refused: " + std::string(kForceChannelVariable) + "=" + force_value +
                          " is not one of 1, yes, true, on (any case); unset it, or set it to one of them to drive "
                          "ports " + channel_text(channel) + " at your own risk; nothing was done.\n"};
    }
    const bool force = asked == Force::Yes;
    // Only a missing text counts as no evidence; an empty one goes on to the search for claims.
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
    // The default verdict is not refused and has no message, so an override set on a free channel
    // passes silently.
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
    // Reads to the end instead of asking for a size, as /proc files report a size of 0. An empty
    // file yields an empty string, not nullopt.
    text << file.rdbuf();
    return text.str();
}

}  // namespace romburn::hw
