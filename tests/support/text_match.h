// Regular-expression checks on program output (ECMAScript grammar), kept
// out of line: <regex> is compiled once for the test program instead of in
// every test file that looks for a pattern.
#pragma once

#include <string>
#include <vector>

namespace romburn::test {

// Whether `pattern` matches the whole of `text`.
bool full_match(const std::string& text, const std::string& pattern);
// The groups of a match of `pattern` against the whole of `text`, the whole
// text first; empty when it does not match.
std::vector<std::string> match_groups(const std::string& text, const std::string& pattern);
// Group `group` of every match of `pattern` in `text`, in order.
std::vector<std::string> find_all(const std::string& text, const std::string& pattern, std::size_t group);

}  // namespace romburn::test
