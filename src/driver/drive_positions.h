// The four drive positions on the two IDE channels, by the updater's option
// words: the one table for the updater's notes and the boot medium's screens.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "device/ata.h"

namespace romburn {

struct DrivePosition {
    const char* word;  // the option word: "/SM"
    const char* name;  // "secondary master"
    bool primary;      // on the primary channel (0x1F0), else the secondary (0x170)
    bool slave;        // the slave device (DEV bit set), else the master
};

inline constexpr std::array<DrivePosition, 4> kDrivePositions{{
    {"/PM", "primary master", true, false},
    {"/PS", "primary slave", true, true},
    {"/SM", "secondary master", false, false},
    {"/SS", "secondary slave", false, true},
}};

// True when the word is one of the four option words, alone or with the N
// of the N layout after it, in any case ("/ssn" is one, "/SX" and "/PMNN" are not).
bool is_position_word(std::string_view word);

// The position an option word selects, read as the updater reads the word
// it holds upper-cased: "/P" anywhere selects the primary channel, otherwise
// the secondary; an S as the third character the slave, otherwise the
// master. An index into kDrivePositions.
std::size_t position_of_option(std::string_view word);

// The channel of a position: its command block and its Device Control port.
constexpr const ata::Channel& channel_of(const DrivePosition& position) {
    return position.primary ? ata::kPrimary : ata::kSecondary;
}

}  // namespace romburn
