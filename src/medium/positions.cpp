#include "medium/positions.h"

namespace romburn::medium {

std::optional<std::string> option_word_for(std::string_view answer) {
    while (!answer.empty() && answer.front() == ' ') answer.remove_prefix(1);
    while (!answer.empty() && answer.back() == ' ') answer.remove_suffix(1);
    if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '4') {
        return std::string(kPositions[static_cast<std::size_t>(answer[0] - '1')].word);
    }
    std::string word(answer);
    for (char& c : word) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const PositionName& position : kPositions) {
        const std::string_view base = position.word;
        if (word == base || word == std::string(base) + "N") return word;
    }
    return std::nullopt;
}

std::size_t position_index(std::string_view option_word) {
    for (std::size_t k = 0; k < kPositions.size(); ++k) {
        if (option_word.substr(0, 3) == kPositions[k].word) return k;
    }
    return 0;
}

}  // namespace romburn::medium
