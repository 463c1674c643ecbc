/*
 * Checks a word's length, cuts an optional N suffix, then compares the rest with kDrivePositions.
 */
#include "driver/drive_positions.h"

#include <cstddef>

namespace romburn {
namespace {

constexpr std::size_t kPositionWordChars = 3;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool is_position_word(std::string_view word) {
    if (word.size() == kPositionWordChars + 1) {
        if (upper(word.back()) != 'N') return false;
        // "/ssn" goes on as "/ss"; five characters, as in "/PMNN", fail the length test below.
        word.remove_suffix(1);
    }
    if (word.size() != kPositionWordChars) return false;
    for (const DrivePosition& position : kDrivePositions) {
        const std::string_view base = position.word;
        bool same = true;
        // Only the given word is upper-cased, so table words must be upper case.
        for (std::size_t k = 0; k < kPositionWordChars; ++k) same = same && upper(word[k]) == base[k];
        if (same) return true;
    }
    return false;
}

}  // namespace romburn
