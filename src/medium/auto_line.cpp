#include "medium/auto_line.h"

#include <algorithm>

#include "driver/drive_positions.h"

namespace romburn::medium {
namespace {

constexpr std::size_t kMaxWords = 2;

AutoLine refused(std::string reason) {
    AutoLine line;
    line.refusal = std::move(reason);
    return line;
}

// The words of a line, split at blanks.
std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        const std::size_t end = line.find(' ', start);
        words.emplace_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return words;
}

}  // namespace

AutoLine read_auto_line(std::string_view text, const std::vector<ImageEntry>& images, MediumSystem& system) {
    // One line: its line break (LF, or CR LF) is not part of it.
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.find_first_of("\r\n") != std::string_view::npos) return refused("it holds more than one line");
    if (text.size() > kMaxAutoLineChars) {
        return refused("it is " + std::to_string(text.size()) + " characters long; the medium takes at most " +
                       std::to_string(kMaxAutoLineChars));
    }
    if (std::any_of(text.begin(), text.end(), [](char c) { return c < 0x20 || c >= 0x7F; })) {
        return refused("it holds a control byte or a byte outside ASCII");
    }
    const std::vector<std::string> words = split_words(text);
    if (words.empty()) return refused("it names no image");
    if (words.size() > kMaxWords) {
        return refused("it has " + std::to_string(words.size()) +
                       " words; it takes an image's name and at most one position word (with more words romburn "
                       "would ignore the position and write the secondary master)");
    }
    const auto named = std::find_if(images.begin(), images.end(),
                                    [&](const ImageEntry& entry) { return entry.name == words.front(); });
    if (named == images.end()) return refused(words.front() + " is not among the files on this medium");
    if (!named->offered) return refused(words.front() + " is not offered: " + named->reason);
    if (words.size() == kMaxWords && !is_position_word(words[1])) {
        return refused(words[1] + " is not a position word (/PM, /PS, /SM or /SS, with N added for the N layout)");
    }
    AutoLine line;
    line.words = words;
    line.selection = select_from_command_line(words);
    line.image = &*named;
    if (!line.selection.updates) return refused("romburn refuses it: " + line.selection.said);
    const ImageReading reading = read_image(system, *named, line.words.size() > 1 ? line.words[1] : "");
    if (!reading.accepted) return refused("romburn refuses " + words.front() + " with it: " + reading.text);
    return line;
}

}  // namespace romburn::medium
