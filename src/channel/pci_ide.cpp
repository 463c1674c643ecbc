#include "channel/pci_ide.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace romburn::hw {
namespace {

// Base class 0x01 (mass storage), subclass 0x01 (IDE).
constexpr std::uint32_t kClassIde = 0x0101;
// Programming interface: the channel runs in native mode.
constexpr std::uint8_t kPrimaryNative = 0x01;
constexpr std::uint8_t kSecondaryNative = 0x04;
// The longest first word of a `class` file that is looked at.
constexpr std::size_t kClassWordChars = 15;

// The blanks that end a word of a sysfs file: space, tab, line feed,
// vertical tab, form feed, carriage return.
bool is_blank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first word of a file, at most kClassWordChars bytes of it (a NUL
// ends it early); nullopt when the file holds blanks only.
std::optional<std::string> first_word(std::FILE* in) {
    int c = std::getc(in);
    while (c != EOF && is_blank(c)) c = std::getc(in);
    if (c == EOF) return std::nullopt;
    char word[kClassWordChars + 1] = {};
    std::size_t length = 0;
    while (c != EOF && !is_blank(c)) {
        word[length++] = static_cast<char>(c);
        if (length == kClassWordChars) break;
        c = std::getc(in);
    }
    return std::string(word);
}

// The 24-bit class code from a `class` file ("0x010180\n"), or nullopt.
std::optional<std::uint32_t> read_class(const std::string& file) {
    // stdio rather than a stream (no stream and locale library in the boot
    // medium's static program): the first word of the file.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "r"), &std::fclose);
    if (!in) return std::nullopt;
    const std::optional<std::string> word = first_word(in.get());
    if (!word) return std::nullopt;
    std::string_view digits(*word);
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits.remove_prefix(2);
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Whether a function with this programming interface answers at the
// channel's legacy ports. Only the two legacy channels have such ports.
bool decodes_legacy_ports(std::uint8_t interface, const ata::Channel& channel) {
    if (channel == ata::kPrimary) return (interface & kPrimaryNative) == 0;
    if (channel == ata::kSecondary) return (interface & kSecondaryNative) == 0;
    return false;
}

// The last part of a path, after its last '/' (empty when it ends in one).
std::string last_part(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The name of the driver a function's `driver` link points to, or nullopt
// when there is no such link (no driver bound) or it names no folder.
std::optional<std::string> bound_driver(const std::string& function) {
    char target[PATH_MAX + 1];
    const ssize_t length = ::readlink((function + "/driver").c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    std::string driver = last_part(std::string_view(target, static_cast<std::size_t>(length)));
    if (driver.empty()) return std::nullopt;
    return driver;
}

// A path below `root`: one '/' between them (none after an empty root or
// one that ends in '/').
std::string under(const std::string& root, const char* below) {
    if (root.empty() || root.back() == '/') return root + below;
    return root + "/" + below;
}

}  // namespace

std::vector<IdeBinding> ide_bindings(const std::string& sysfs_root, const ata::Channel& channel) {
    std::vector<IdeBinding> bindings;
    // Plain directory reading: the boot medium's static program then carries
    // no file system library.
    const std::string devices = under(sysfs_root, "bus/pci/devices");
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(devices.c_str()), &::closedir);
    if (!folder) return bindings;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string function = devices;
        function += '/';
        function += name;
        const auto code = read_class(function + "/class");
        if (!code || (*code >> 8) != kClassIde) continue;
        if (!decodes_legacy_ports(static_cast<std::uint8_t>(*code & 0xFF), channel)) continue;
        const std::optional<std::string> driver = bound_driver(function);
        if (!driver) continue;
        // Each put in name order as it comes: less code than a sort.
        const auto later = std::upper_bound(bindings.begin(), bindings.end(), name,
                                            [](const std::string& n, const IdeBinding& b) { return n < b.function; });
        bindings.insert(later, IdeBinding{name, *driver});
    }
    return bindings;
}

}  // namespace romburn::hw
