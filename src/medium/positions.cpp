/*
 * Turns a typed answer into a romburn option word, and such a word into its index in kPositions.
 * The index is not found by comparing text: a throwaway Romburn parses the word as in a real run,
 * so both agree on the drive.
 */
#include "medium/positions.h"

#include <memory>
#include <vector>

#include "device/ata.h"
#include "driver/romburn.h"
#include "medium/text_only_platform.h"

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
    // Digits other than 1 to 4 also end up here and have to pass as a word.
    if (is_position_word(word)) return word;
    return std::nullopt;
}

std::size_t position_index(const std::string& option_word) {
    TextOnlyPlatform text;
    NoRunObserver unwatched;
    auto prog = std::make_unique<Romburn>(text, unwatched);
    std::vector<const char*> words{"romburn", "IMAGE.BIN"};
    if (!option_word.empty()) words.push_back(option_word.c_str());
    // A word romburn refuses (too long) drives nothing; it reads as the
    // default position, where romburn would not start either.
    prog->command_line(static_cast<int>(words.size()), words.data());
    const bool primary = prog->data_reg == ata::kPrimary.base;
    const bool slave = prog->m_s_drv == 'S';
    // The channel gives 0 or 2 and the slave adds 1: "/SS" is 2 + 1 = 3.
    return (primary ? 0 : 2) + (slave ? 1 : 0);
}

}  // namespace romburn::medium
