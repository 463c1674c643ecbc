/*
 * Turns the text of /proc/ioports into port ranges and picks out those that show a driver on an
 * IDE channel. Both the hidden-address test and the claim search parse the text afresh through the
 * same parser, so they agree on which lines count. Claims keep the order of the text and are then
 * worded as one phrase for the caller's message. Nothing is kept between calls.
 */
#include "channel/ioports.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace romburn::hw {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.remove_suffix(1);
    return text;
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Parses a hexadecimal number that makes up the whole of `text`.
bool parse_hex(std::string_view text, std::uint32_t& value) {
    // Eight hex digits just fill 32 bits, so the multiplication below cannot overflow.
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (const char c : text) {
        if (!is_hex(c)) return false;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

bool all_hex(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_hex); }

// "DDDD:BB:DD.F" or "BB:DD.F": a PCI function address.
bool is_pci_function(std::string_view name) {
    // Reads the fields from the right: "0000:00:1f.1" ends in a dot and one hex digit, then gives
    // 1f, 00 and 0000, three fields. A plain "1f.1" has one field and is no address.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 2 != name.size() || !is_hex(name.back())) return false;
    std::string_view rest = name.substr(0, dot);
    int fields = 0;
    while (!rest.empty()) {
        const auto colon = rest.rfind(':');
        const std::string_view field = colon == std::string_view::npos ? rest : rest.substr(colon + 1);
        if (!all_hex(field)) return false;
        ++fields;
        if (colon == std::string_view::npos) break;
        rest = rest.substr(0, colon);
        // A colon with nothing before it, as in ":00:1f.1", is refused.
        if (rest.empty()) return false;
    }
    return fields == 2 || fields == 3;
}

// A plain narrowing would wrap: 0x10000 would become 0 and put the end of a range below its start.
std::uint16_t clamp_port(std::uint32_t value) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF));
}

// Both ends are inclusive, so ranges that share a single port overlap.
bool overlaps(const PortRange& range, std::uint16_t first, std::uint16_t last) {
    return range.first <= last && first <= range.last;
}

}  // namespace

std::vector<PortRange> parse_ioports(std::string_view text) {
    std::vector<PortRange> ranges;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        // Only the first " : " splits the line, so a name may hold another. Lines that don't fit
        // the form are skipped, not reported.
        const auto colon = line.find(" : ");
        if (colon == std::string_view::npos) continue;
        const std::string_view span = trim(line.substr(0, colon));
        const std::string_view name = trim(line.substr(colon + 3));
        const auto dash = span.find('-');
        if (dash == std::string_view::npos || name.empty()) continue;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        if (!parse_hex(span.substr(0, dash), first) || !parse_hex(span.substr(dash + 1), last)) continue;
        // Tested on the full values, before clamping: 0xFF00-0x1FFFF is kept as 0xFF00-0xFFFF,
        // while a range that starts above 0xFFFF is dropped.
        if (first > last || first > 0xFFFF) continue;
        ranges.push_back(PortRange{clamp_port(first), clamp_port(last), std::string(name)});
    }
    return ranges;
}

bool addresses_hidden(std::string_view text) {
    const auto ranges = parse_ioports(text);
    // all_of is true for an empty list, so text without a readable range needs the first test to
    // not count as hidden.
    return !ranges.empty() &&
           std::all_of(ranges.begin(), ranges.end(), [](const PortRange& r) { return r.first == 0 && r.last == 0; });
}

bool is_container_name(std::string_view name) { return name.rfind("PCI Bus ", 0) == 0 || is_pci_function(name); }

std::vector<PortRange> channel_claims(std::string_view ioports_text, const ata::Channel& channel) {
    std::vector<PortRange> claims;
    for (auto& range : parse_ioports(ioports_text)) {
        // Bus and PCI function entries name hardware, not a driver, so they are no claim even when
        // they span the channel's ports.
        if (is_container_name(range.name)) continue;
        if (overlaps(range, channel.base, channel.last()) || overlaps(range, channel.control, channel.control)) {
            claims.push_back(std::move(range));
        }
    }
    return claims;
}

std::string describe_claims(const std::vector<PortRange>& claims) {
    // These views point into the names held by claims, which outlive them.
    std::vector<std::string_view> seen;
    std::string names;
    std::string ports;
    for (const auto& claim : claims) {
        // A driver with two ranges is named once but both ranges are listed: "ata_piix holds the
        // ports 0x1F0-0x1F7, 0x3F6".
        if (std::find(seen.begin(), seen.end(), claim.name) == seen.end()) {
            seen.push_back(claim.name);
            if (!names.empty()) names += ", ";
            names += claim.name;
        }
        char span[32];
        if (claim.first == claim.last) {
            std::snprintf(span, sizeof span, "0x%X", static_cast<unsigned>(claim.first));
        } else {
            std::snprintf(span, sizeof span, "0x%X-0x%X", static_cast<unsigned>(claim.first),
                          static_cast<unsigned>(claim.last));
        }
        if (!ports.empty()) ports += ", ";
        ports += span;
    }
    return "the kernel driver " + names + " holds the ports " + ports;
}

}  // namespace romburn::hw
