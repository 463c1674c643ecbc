/*
 * Compiles the pattern anew on each call and returns copied strings, so the results outlive the
 * match objects; a malformed pattern throws std::regex_error.
 */
#include "support/text_match.h"

#include <regex>

namespace romburn::test {

bool full_match(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

std::vector<std::string> match_groups(const std::string& text, const std::string& pattern) {
    std::smatch found;
    if (!std::regex_match(text, found, std::regex(pattern))) return {};
    std::vector<std::string> groups;
    for (const auto& group : found) groups.push_back(group.str());
    return groups;
}

std::vector<std::string> find_all(const std::string& text, const std::string& pattern, std::size_t group) {
    // The iterators keep a pointer to this regex, so it must be a named object that outlives the
    // loop.
    const std::regex expression(pattern);
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[static_cast<int>(group)].str());
    }
    return found;
}

}  // namespace romburn::test
