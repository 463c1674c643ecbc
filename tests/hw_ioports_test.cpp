// Who holds an IDE channel, read from /proc/ioports texts of the kinds a real
// PC and QEMU's pc machine show, with and without a kernel ATA driver.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "channel/channel_check.h"
#include "channel/ioports.h"
#include "support/run_helpers.h"

namespace romburn::test {
namespace {

using ata::kPrimary;
using ata::kSecondary;
using hw::channel_claims;
using hw::check_channel;
using hw::describe_claims;
using hw::is_container_name;
using hw::parse_ioports;
using hw::port_refusal_message;
using test::PrintTo;

// QEMU's pc machine with no ATA driver loaded: only the PCI function of the
// PIIX IDE controller records the legacy ranges.
constexpr const char* kQemuNoDriver =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0070-0077 : rtc0\n"
    "  0170-0177 : 0000:00:01.1\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "  0376-0376 : 0000:00:01.1\n"
    "  03c0-03df : vga+\n"
    "  03f6-03f6 : 0000:00:01.1\n"
    "  03f8-03ff : serial\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  c000-c00f : 0000:00:01.1\n";

// The same machine with ata_piix bound: its claims nest under the function.
constexpr const char* kPiixBound =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0170-0177 : 0000:00:01.1\n"
    "    0170-0177 : ata_piix\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "    01f0-01f7 : ata_piix\n"
    "  0376-0376 : 0000:00:01.1\n"
    "    0376-0376 : ata_piix\n"
    "  03f6-03f6 : 0000:00:01.1\n"
    "    03f6-03f6 : ata_piix\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  c000-c00f : 0000:00:01.1\n"
    "    c000-c00f : ata_piix\n";

// A board whose PATA driver took the primary channel only.
constexpr const char* kPataPrimaryOnly =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  01F0-01F7 : 0000:00:14.1\n"
    "    01F0-01F7 : pata_atiixp\n"
    "  03F6-03F6 : 0000:00:14.1\n"
    "    03F6-03F6 : pata_atiixp\n"
    "  0170-0177 : 0000:00:14.1\n"
    "  0376-0376 : 0000:00:14.1\n";

// An old kernel's IDE layer, without nesting.
constexpr const char* kOldIdeLayer =
    "01f0-01f7 : ide0\n"
    "0170-0177 : ide1\n"
    "0376-0376 : ide1\n"
    "03f6-03f6 : ide0\n";

// One /proc/ioports text and the claimants expected on one channel. There is one entry per
// claiming line, not per driver: ata_piix over both 0170-0177 and 0376-0376 is listed twice.
struct ClaimCase {
    const char* name;
    const char* text;
    ata::Channel channel;
    std::vector<std::string> names;  // claimants in file order
};

class ChannelClaims : public ::testing::TestWithParam<ClaimCase> {};

// The whole list is compared, so order and repeats count as well as the names. An empty expected
// list means the channel is free.
TEST_P(ChannelClaims, FindsExactlyTheDriversOverTheChannel) {
    const auto& c = GetParam();
    std::vector<std::string> names;
    for (const auto& claim : channel_claims(c.text, c.channel)) names.push_back(claim.name);
    EXPECT_EQ(names, c.names);
}

// The secondary channel is 0x170-0x177 plus 0x376, and the cases probe both edges: 0x16f and 0x178
// miss the block, 0x177 alone hits it, and 0x375 and 0x377 miss the control port. 0100-01ff covers
// the block but not 0x376, so it gives one claim. Each garbage line breaks in its own way: no
// range at all, a single number, first above last, digits that are not hex, and a blank name over
// ports that would otherwise match. The PATA text has upper-case hex digits, which must parse like
// lower-case ones.
INSTANTIATE_TEST_SUITE_P(
    Texts, ChannelClaims,
    ::testing::Values(ClaimCase{"QemuSecondaryFree", kQemuNoDriver, kSecondary, {}},
                      ClaimCase{"QemuPrimaryFree", kQemuNoDriver, kPrimary, {}},
                      ClaimCase{"PiixSecondary", kPiixBound, kSecondary, {"ata_piix", "ata_piix"}},
                      ClaimCase{"PiixPrimary", kPiixBound, kPrimary, {"ata_piix", "ata_piix"}},
                      ClaimCase{"PataPrimaryTaken", kPataPrimaryOnly, kPrimary, {"pata_atiixp", "pata_atiixp"}},
                      ClaimCase{"PataSecondaryFree", kPataPrimaryOnly, kSecondary, {}},
                      ClaimCase{"OldIdeSecondary", kOldIdeLayer, kSecondary, {"ide1", "ide1"}},
                      ClaimCase{"OldIdePrimary", kOldIdeLayer, kPrimary, {"ide0", "ide0"}},
                      ClaimCase{"ControlPortAlone", "0376-0376 : ata_generic\n", kSecondary, {"ata_generic"}},
                      ClaimCase{"OneRegisterOfTheBlock", "0177-0177 : libata\n", kSecondary, {"libata"}},
                      ClaimCase{"WideRangeOverTheBlock", "0100-01ff : somedriver\n", kSecondary, {"somedriver"}},
                      ClaimCase{"JustBelowTheBlock", "0160-016f : below\n", kSecondary, {}},
                      ClaimCase{"JustAboveTheBlock", "0178-017f : above\n", kSecondary, {}},
                      ClaimCase{"BesideTheControlPort", "0375-0375 : a\n0377-0377 : b\n", kSecondary, {}},
                      ClaimCase{"AlternateStatusOfOtherChannel", "03f6-03f6 : pata_legacy\n", kSecondary, {}},
                      ClaimCase{"GarbageLinesSkipped",
                                "not a line\n0170 : no range\n0177-0170 : backwards\nzz-yy : bad\n0170-0177 :    \n",
                                kSecondary,
                                {}},
                      ClaimCase{"NoTrailingLineBreak", "  0170-0177 : pata_via", kSecondary, {"pata_via"}},
                      ClaimCase{"EmptyText", "", kSecondary, {}}),
    CaseName());

// A container is an entry that records a range without a driver behind it. Such entries do not
// count as claims, which is why kQemuNoDriver leaves both channels free although a PCI function
// lists their ports.
struct NameCase {
    const char* name;
    const char* text;  // the claimant's name as /proc/ioports gives it
    bool container;
};

class ContainerNames : public ::testing::TestWithParam<NameCase> {};

// Both mistakes matter: a driver taken for a container would make a held channel look free, and a
// container taken for a driver would get a free channel refused.
TEST_P(ContainerNames, OnlyBusWindowsAndPciFunctionsAreContainers) {
    EXPECT_EQ(is_container_name(GetParam().text), GetParam().container) << GetParam().text;
}

// A PCI function name needs hex fields and a function number after the dot, while the leading
// domain may be absent: 00:1f.2 passes, 0000:00:01 and 0000:00:01. do not, and 0g is not hex. PCI
// conf1 shows that starting with PCI is not enough to be a bus window.
INSTANTIATE_TEST_SUITE_P(
    Names, ContainerNames,
    ::testing::Values(NameCase{"BusWindow", "PCI Bus 0000:00", true},
                      NameCase{"BusWindowHexBus", "PCI Bus 0000:1a", true},
                      NameCase{"PciFunction", "0000:00:01.1", true},
                      NameCase{"PciFunctionHexDevice", "0000:00:1f.2", true},
                      NameCase{"PciFunctionWithoutDomain", "00:1f.2", true}, NameCase{"AtaPiix", "ata_piix", false},
                      NameCase{"PataAmd", "pata_amd", false}, NameCase{"OldIdeLayer", "ide1", false},
                      NameCase{"Libata", "libata", false}, NameCase{"FunctionNumberMissing", "0000:00:01", false},
                      NameCase{"FunctionNumberEmpty", "0000:00:01.", false}, NameCase{"NotHex", "0000:0g:01.1", false},
                      NameCase{"PciConfigPorts", "PCI conf1", false}, NameCase{"Serial", "serial", false}),
    CaseName());

// The fourth line lies above the 16-bit port space and must be dropped, not truncated: cut to 16
// bits, 10000-1ffff would become 0000-ffff and overlap every channel.
TEST(IoportsParse, ReadsRangesAndNamesAtAnyDepth) {
    const auto ranges = parse_ioports(
        "0000-0cf7 : PCI Bus 0000:00\n  0170-0177 : 0000:00:01.1\n    0376-0376 : ata_piix\n"
        "10000-1ffff : beyond the port space\n");
    // Stops the test here on a wrong count, since the checks below index the ranges.
    ASSERT_EQ(ranges.size(), 3U);
    EXPECT_EQ(ranges[0].first, 0x0000);
    EXPECT_EQ(ranges[0].last, 0x0CF7);
    // The name itself holds a colon, so it has to run to the end of the line. Containers are still
    // present at this stage; channel_claims is what leaves them out.
    EXPECT_EQ(ranges[0].name, "PCI Bus 0000:00");
    EXPECT_EQ(ranges[1].first, 0x0170);
    EXPECT_EQ(ranges[1].last, 0x0177);
    EXPECT_EQ(ranges[2].first, 0x0376);
    EXPECT_EQ(ranges[2].last, 0x0376);
    EXPECT_EQ(ranges[2].name, "ata_piix");
}

TEST(IoportsDescribe, NamesEachDriverOnceAndEveryRange) {
    // The two ata_piix claims give the name once but both ranges, and a range of one port is
    // written as 0x376, not 0x376-0x376.
    EXPECT_EQ(describe_claims(channel_claims(kPiixBound, kSecondary)),
              "the kernel driver ata_piix holds the ports 0x170-0x177, 0x376");
    // Names are compared whole, so ata and ata_piix stay two drivers though one begins with the
    // other. Ranges that touch, 0x173 and 0x174 here, are not merged.
    EXPECT_EQ(describe_claims(channel_claims("0170-0173 : ata\n0174-0177 : ata_piix\n", kSecondary)),
              "the kernel driver ata, ata_piix holds the ports 0x170-0x173, 0x174-0x177");
}

struct VerdictCase {
    const char* name;
    // Kept apart from the text because an empty text yields no claims, while a file that could not
    // be read leaves the holder unknown. When false, text is ignored.
    bool readable;
    const char* text;
    const char* force;
    bool refused;
    std::vector<std::string> message_parts;  // each must appear; empty list: no message
};

class ChannelVerdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ChannelVerdicts, RefusesOrWarnsAsTheOverrideSays) {
    const auto& c = GetParam();
    // nullopt stands for the unreadable file. The explicit optional gives both arms of the
    // conditional a common type.
    const auto verdict =
        check_channel(c.readable ? std::optional<std::string>(c.text) : std::nullopt, kSecondary, c.force);
    EXPECT_EQ(verdict.refused, c.refused);
    if (c.message_parts.empty()) {
        EXPECT_EQ(verdict.message, "");
    } else {
        // Must stop on an empty message, because back() on an empty string is undefined.
        ASSERT_FALSE(verdict.message.empty());
        EXPECT_EQ(verdict.message.back(), '\n');
        // The first line break being the last character proves there is exactly one line.
        EXPECT_EQ(verdict.message.find('\n'), verdict.message.size() - 1) << "one line: " << verdict.message;
        for (const auto& part : c.message_parts) EXPECT_NE(verdict.message.find(part), std::string::npos) << part;
    }
}

// The override changes the outcome only where there is a doubt: on a free channel it adds no
// message, while on a held or unreadable one "1" turns the refusal into a warning. "y" is not a
// yes value, so that refusal names the variable and its value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelVerdicts,
    ::testing::Values(
        VerdictCase{"Free", true, kQemuNoDriver, nullptr, false, {}},
        VerdictCase{"FreeWithOverride", true, kQemuNoDriver, "1", false, {}},
        VerdictCase{"Held", true, kPiixBound, nullptr, true, {"refused", "ata_piix", "0x170-0x177, 0x376"}},
        VerdictCase{"HeldOverrideNotYes", true, kPiixBound, "y", true, {"refused", "ROMBURN_FORCE_CHANNEL=y"}},
        VerdictCase{"HeldOverride", true, kPiixBound, "1", false, {"warning", "ata_piix", "ROMBURN_FORCE_CHANNEL=1"}},
        VerdictCase{"Unreadable", false, "", nullptr, true, {"/proc/ioports", "0x170-0x177 and 0x376"}},
        VerdictCase{"UnreadableOverride", false, "", "1", false, {"warning", "/proc/ioports"}}),
    CaseName());

// The last argument says whether the process runs as root. The advice to use sudo belongs to the
// first case; for root the cause lies elsewhere, so the message must not blame missing root and
// has to carry the system's error text.
TEST(PortRefusal, SaysWhetherRootIsMissing) {
    const auto not_root = port_refusal_message(kSecondary, "Operation not permitted", false);
    EXPECT_NE(not_root.find("not running as root"), std::string::npos);
    EXPECT_NE(not_root.find("sudo"), std::string::npos);
    const auto root = port_refusal_message(kPrimary, "Function not implemented", true);
    EXPECT_EQ(root.find("not running as root"), std::string::npos);
    // The ports follow the channel passed in, here the primary one.
    EXPECT_NE(root.find("0x1F0-0x1F7 and 0x3F6"), std::string::npos);
    EXPECT_NE(root.find("Function not implemented"), std::string::npos);
}

}  // namespace
}  // namespace romburn::test
