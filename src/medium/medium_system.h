// The seam between the boot medium's program and the PC it runs on: the two
// consoles (the VGA screen and the first serial port), the keys typed on
// either, the IDE ports with the kernel's evidence of who holds a channel,
// the places that hold firmware images, the unattended run's words, a pause
// and the power-off. The medium's screens and flow reach the machine only
// through it, so the same flow runs on the real PC and on the simulated one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/ata.h"
#include "hw/channel_check.h"
#include "platform/platform.h"

namespace romburn::medium {

// A directory that holds firmware images as plain files, and how the screen
// names it ("on the floppy", "on this medium").
struct ImagePlace {
    std::string directory;
    std::string where;
};

class MediumSystem {
public:
    virtual ~MediumSystem() = default;

    // ---- consoles: bytes as they are, escape sequences included
    virtual void to_screen(std::string_view bytes) = 0;
    virtual void to_serial(std::string_view bytes) = 0;

    // ---- keys typed on either console
    // True while a key is waiting; never takes it.
    virtual bool key_waiting() = 0;
    // Waits for the next key and takes it.
    virtual char take_key() = 0;
    // Takes every key typed so far, so none of them answers the next question.
    virtual void drop_keys() = 0;

    // ---- the machine
    // The IDE ports and the seconds clock; its console and key operations are
    // not used (the medium has its own).
    virtual Platform& machine() = 0;
    // The right to reach the channel's ports (ioperm); the reason on refusal.
    virtual std::optional<std::string> grant_ports(const ata::Channel& channel) = 0;
    // What the kernel shows of the drivers on the IDE channels.
    virtual hw::ChannelEvidence channel_evidence() = 0;
    // A clock in nanoseconds for the notes on waits that last.
    virtual std::uint64_t now_ns() = 0;

    // ---- files
    // The directories that hold images, in the order they are offered.
    virtual std::vector<ImagePlace> image_places() = 0;
    // The command line of the unattended run, one line; nullopt: interactive.
    virtual std::optional<std::string> auto_words() = 0;
    // Makes `directory` the current one: romburn opens its image there.
    virtual bool enter_directory(const std::string& directory) = 0;

    // ---- time and power
    virtual void pause_seconds(unsigned seconds) = 0;
    // Sends everything written to the consoles, then switches the PC off.
    // Returns only when the kernel could not switch it off.
    virtual void power_off() = 0;
};

}  // namespace romburn::medium
