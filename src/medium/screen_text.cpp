#include "medium/screen_text.h"

#include <algorithm>
#include <cstdio>

namespace romburn::medium {
namespace {

// One line (no '\n' in it) broken into lines of at most `columns`, each
// ended by a line break.
void wrap_line(std::string_view line, std::size_t indent, std::size_t columns, std::string& out) {
    indent = std::min(indent, columns / 2);
    bool first = true;
    for (;;) {
        const std::size_t room = first ? columns : columns - indent;
        if (!first) out.append(indent, ' ');
        if (line.size() <= room) {
            out.append(line);
            out += '\n';
            return;
        }
        // The last blank that leaves the words before it within the room.
        std::size_t cut = line.rfind(' ', room);
        std::size_t end = cut;
        while (end != std::string_view::npos && end > 0 && line[end - 1] == ' ') --end;
        if (cut == std::string_view::npos || end == 0) {
            // A word longer than the whole line: cut only then.
            cut = room;
            end = room;
        }
        out.append(line.substr(0, end));
        out += '\n';
        const std::size_t next = line.find_first_not_of(' ', cut);
        if (next == std::string_view::npos) return;
        line.remove_prefix(next);
        first = false;
    }
}

}  // namespace

std::string wrap(std::string_view text, std::size_t indent, std::size_t columns) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        wrap_line(text.substr(0, end), indent, columns, out);
        if (end == std::string_view::npos) {
            out.pop_back();  // the text ended without a line break
            break;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

std::size_t hanging_indent(std::string_view line, std::size_t extra) {
    const std::size_t lead = line.find_first_not_of(' ');
    return (lead == std::string_view::npos ? 0 : lead) + extra;
}

std::string printable(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += c;
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        shown += escape;
    }
    return shown;
}

}  // namespace romburn::medium
