#include "driver/drive_positions.h"

#include <cstddef>

#include "driver/ascii_case.h"

namespace romburn {
namespace {

constexpr std::size_t kPositionWordChars = 3;
// The character of the option word that names the device.
constexpr std::size_t kDeviceLetterAt = 2;
constexpr std::size_t kPrimaryMaster = 0;
constexpr std::size_t kSecondaryMaster = 2;
constexpr std::size_t kSlaveStep = 1;

}  // namespace

bool is_position_word(std::string_view word) {
    if (word.size() == kPositionWordChars + 1) {
        if (ascii_upper(word.back()) != 'N') return false;
        word.remove_suffix(1);
    }
    if (word.size() != kPositionWordChars) return false;
    for (const DrivePosition& position : kDrivePositions) {
        const std::string_view base = position.word;
        bool same = true;
        for (std::size_t k = 0; k < kPositionWordChars; ++k) same = same && ascii_upper(word[k]) == base[k];
        if (same) return true;
    }
    return false;
}

std::size_t position_of_option(std::string_view word) {
    const bool primary = word.find("/P") != std::string_view::npos;
    const bool slave = word.size() > kDeviceLetterAt && word[kDeviceLetterAt] == 'S';
    return (primary ? kPrimaryMaster : kSecondaryMaster) + (slave ? kSlaveStep : 0);
}

}  // namespace romburn
