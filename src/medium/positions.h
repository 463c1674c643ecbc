// The four IDE positions by their romburn option words, numbers and names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "driver/drive_positions.h"

namespace romburn::medium {

using PositionName = DrivePosition;

// The updater's own table of positions, in the order of their numbers.
inline constexpr const std::array<DrivePosition, 4>& kPositions = kDrivePositions;

// The option word for an answer: a position's number (1 to 4), or its word
// with or without the N of the N layout, in any case ("/smn" gives "/SMN").
// Blanks around the answer do not count. nullopt for anything else.
std::optional<std::string> option_word_for(std::string_view answer);

}  // namespace romburn::medium
