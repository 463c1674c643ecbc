/*
 * Trims a typed answer, then resolves it as a one-digit table index or else as an upper-cased
 * option word.
 */
#include "medium/positions.h"

#include "driver/ascii_case.h"

namespace romburn::medium {

std::optional<std::string> option_word_for(std::string_view answer) {
    while (!answer.empty() && answer.front() == ' ') answer.remove_prefix(1);
    while (!answer.empty() && answer.back() == ' ') answer.remove_suffix(1);
    // Numbers are one-based: '3' picks entry 2, while '5' or "12" falls through to the word check.
    if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '4') {
        return std::string(kPositions[static_cast<std::size_t>(answer[0] - '1')].word);
    }
    std::string word = ascii_upper(answer);
    if (is_position_word(word)) return word;
    return std::nullopt;
}

}  // namespace romburn::medium
