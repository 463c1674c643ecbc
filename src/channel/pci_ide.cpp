#include "channel/pci_ide.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace romburn::hw {
namespace {

namespace fs = std::filesystem;

// Base class 0x01 (mass storage), subclass 0x01 (IDE).
constexpr std::uint32_t kClassIde = 0x0101;
// Programming interface: the channel runs in native mode.
constexpr std::uint8_t kPrimaryNative = 0x01;
constexpr std::uint8_t kSecondaryNative = 0x04;

// The 24-bit class code from a `class` file ("0x010180\n"), or nullopt.
std::optional<std::uint32_t> read_class(const fs::path& file) {
    // stdio rather than a stream (no stream and locale library in the boot
    // medium's static program): the first word of the file.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "r"), &std::fclose);
    if (!in) return std::nullopt;
    char word[16] = {};
    if (std::fscanf(in.get(), "%15s", word) != 1) return std::nullopt;
    std::string_view digits(word);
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

}  // namespace

std::vector<IdeBinding> ide_bindings(const fs::path& sysfs_root, const ata::Channel& channel) {
    std::vector<IdeBinding> bindings;
    std::error_code error;
    for (fs::directory_iterator entry(sysfs_root / "bus" / "pci" / "devices", error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path& function = entry->path();
        const auto code = read_class(function / "class");
        if (!code || (*code >> 8) != kClassIde) continue;
        if (!decodes_legacy_ports(static_cast<std::uint8_t>(*code & 0xFF), channel)) continue;
        std::error_code unbound;
        const fs::path driver = fs::read_symlink(function / "driver", unbound);
        if (unbound || driver.filename().empty()) continue;
        bindings.push_back({function.filename().string(), driver.filename().string()});
    }
    std::sort(bindings.begin(), bindings.end(),
              [](const IdeBinding& a, const IdeBinding& b) { return a.function < b.function; });
    return bindings;
}

}  // namespace romburn::hw
