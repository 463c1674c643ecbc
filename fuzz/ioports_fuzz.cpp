// The /proc/ioports reader and the driver check on any text: every range
// read is well formed, a claim lies over the channel's ports and names a
// driver, a masked view (every range 0000-0000) is never taken as a free
// channel, and the check's verdict is one line that refuses exactly when a
// driver is named over the channel or the addresses are hidden, and never
// refuses under the override.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "channel/channel_check.h"
#include "channel/ioports.h"

namespace romburn::fuzz {
namespace {

bool one_line(const std::string& text) {
    return text.size() > 1 && text.back() == '\n' && text.find('\n') == text.size() - 1 &&
           text.rfind("romburn: ", 0) == 0;
}

void check_channel_view(const std::string& text, const ata::Channel& channel) {
    const auto ranges = hw::parse_ioports(text);
    const auto claims = hw::channel_claims(text, channel);
    for (const auto& claim : claims) {
        require(claim.first <= claim.last, "a claim is a range");
        require((claim.first <= channel.last() && channel.base <= claim.last) ||
                    (claim.first <= channel.control && channel.control <= claim.last),
                "a claim overlaps the channel's ports");
        require(!hw::is_container_name(claim.name), "a claim names a driver, not a bus or a PCI function");
        require(std::any_of(ranges.begin(), ranges.end(),
                            [&](const hw::PortRange& r) {
                                return r.first == claim.first && r.last == claim.last && r.name == claim.name;
                            }),
                "a claim is one of the entries read");
    }
    if (!claims.empty()) {
        const std::string line = hw::describe_claims(claims);
        require(line.find('\n') == std::string::npos, "the claims are described on one line");
    }

    const bool hidden = hw::addresses_hidden(text);
    const auto verdict = hw::check_channel(std::optional<std::string>(text), channel, nullptr);
    require(verdict.refused == (hidden || !claims.empty()),
            "refused exactly when a driver is named over the channel or the addresses are hidden");
    require(verdict.refused == !verdict.message.empty(), "a refusal says why, and a free channel says nothing");
    if (!verdict.message.empty()) require(one_line(verdict.message), "the verdict is one prefixed line");

    const auto forced = hw::check_channel(std::optional<std::string>(text), channel, "1");
    require(!forced.refused, "the override never refuses");
    require(forced.message.empty() == !verdict.refused, "the override warns where the check would refuse");
    if (!forced.message.empty()) require(one_line(forced.message), "the warning is one prefixed line");
}

void run_one(std::span<const std::uint8_t> data) {
    const std::string text(reinterpret_cast<const char*>(data.data()), data.size());
    const auto ranges = hw::parse_ioports(text);
    bool all_zero = !ranges.empty();
    for (const auto& range : ranges) {
        require(range.first <= range.last, "every range read runs upwards");
        require(!range.name.empty(), "every range read has a name");
        require(range.name.front() != ' ' && range.name.back() != ' ', "names are trimmed");
        all_zero = all_zero && range.first == 0 && range.last == 0;
    }
    require(hw::addresses_hidden(text) == all_zero, "hidden means every range reads 0000-0000");
    check_channel_view(text, ata::kPrimary);
    check_channel_view(text, ata::kSecondary);
}

}  // namespace
}  // namespace romburn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    romburn::fuzz::run_one(std::span<const std::uint8_t>(data, size));
    return 0;
}
