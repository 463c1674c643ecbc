// The driver check's two sources: /proc/ioports, which without CAP_SYS_ADMIN
// shows every range as 0000-0000 and then proves nothing, and /sys, where an
// IDE controller (PCI class 0x0101) that decodes the channel's legacy ports
// shows the driver bound to it. Each case substitutes an ioports text and a
// sysfs tree built in a temporary folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "channel/channel_check.h"
#include "channel/ioports.h"
#include "channel/pci_ide.h"
#include "support/hw_program.h"
#include "support/run_helpers.h"
#include "support/run_program.h"

namespace romburn::test {
namespace {

using namespace romburn::hw;

namespace fs = std::filesystem;
using ata::kPrimary;
using ata::kSecondary;

// What a process without CAP_SYS_ADMIN reads on a PC whose secondary channel
// ata_piix holds: every address zero, the names still there.
constexpr const char* kMaskedPiix =
    "0000-0000 : PCI Bus 0000:00\n"
    "  0000-0000 : 0000:00:01.1\n"
    "    0000-0000 : ata_piix\n"
    "  0000-0000 : 0000:00:01.1\n"
    "    0000-0000 : ata_piix\n";
// The same machine with nothing bound, masked: no name gives a driver away.
constexpr const char* kMaskedFree =
    "0000-0000 : PCI Bus 0000:00\n"
    "  0000-0000 : dma1\n"
    "  0000-0000 : 0000:00:01.1\n"
    "  0000-0000 : serial\n";
// Visible addresses, no driver over either channel.
constexpr const char* kVisibleFree =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0170-0177 : 0000:00:01.1\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "  0376-0376 : 0000:00:01.1\n"
    "  03f6-03f6 : 0000:00:01.1\n";
constexpr const char* kVisiblePiix =
    "  0170-0177 : 0000:00:01.1\n"
    "    0170-0177 : ata_piix\n"
    "  0376-0376 : 0000:00:01.1\n"
    "    0376-0376 : ata_piix\n";

TEST(IoportsMasked, AllZeroRangesHideTheAddresses) {
    EXPECT_TRUE(addresses_hidden(kMaskedPiix));
    EXPECT_TRUE(addresses_hidden(kMaskedFree));
    EXPECT_TRUE(addresses_hidden("0000-0000 : PCI Bus 0000:00\n"));
    EXPECT_FALSE(addresses_hidden(kVisibleFree));
    // One real range among zero ones: the kernel masks all or none.
    EXPECT_FALSE(addresses_hidden("0000-0000 : a\n0170-0177 : 0000:00:01.1\n"));
    // Nothing listed at all hides nothing (and shows no driver).
    EXPECT_FALSE(addresses_hidden(""));
    EXPECT_FALSE(addresses_hidden("garbage\n"));
}

// A /sys tree under a temporary folder: PCI functions with a class file and,
// when bound, a driver link into bus/pci/drivers.
class FakeSysfs {
public:
    FakeSysfs() {
        char pattern[] = "/tmp/romburn-sysfs-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        root_ = made != nullptr ? made : "/tmp/romburn-sysfs-failed";
    }
    ~FakeSysfs() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    // Creates the folder bus/pci/devices, as a sysfs with no PCI function shows it.
    void pci_bus() const { fs::create_directories(root_ / "bus/pci/devices"); }
    void function(const std::string& address, const std::string& class_text, const char* driver) const {
        // As on a real system, the entry in devices is a link to the device's folder.
        const fs::path device = root_ / "devices/pci0000:00" / address;
        fs::create_directories(device);
        std::ofstream(device / "class") << class_text;
        pci_bus();
        fs::create_directory_symlink(device, root_ / "bus/pci/devices" / address);
        if (driver != nullptr) {
            const fs::path bound = root_ / "bus/pci/drivers" / driver;
            fs::create_directories(bound);
            fs::create_directory_symlink(bound, device / "driver");
        }
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

struct PciFunction {
    const char* address;
    const char* class_text;
    const char* driver;  // nullptr: none bound
};

struct EvidenceCase {
    const char* name;
    std::optional<std::string> ioports;  // nullopt: unreadable
    int sysfs;                           // 0: no /sys, 1: empty /sys, 2: a PCI bus with `functions`
    std::vector<PciFunction> functions;
    ata::Channel channel;
    const char* force;
    bool refused;
    std::vector<std::string> message_parts;  // each must appear; empty: no message at all
};

using test::PrintTo;

class ChannelEvidenceVerdict : public ::testing::TestWithParam<EvidenceCase> {};

TEST_P(ChannelEvidenceVerdict, RefusesUnlessTheChannelIsShownFree) {
    const EvidenceCase& c = GetParam();
    FakeSysfs sysfs;
    // 0: a root that does not exist; 1: an empty folder; 2: the tree itself.
    fs::path root = sysfs.root() / "sys";
    if (c.sysfs == 1) fs::create_directories(root);
    if (c.sysfs == 2) {
        root = sysfs.root();
        sysfs.pci_bus();
        for (const auto& f : c.functions) sysfs.function(f.address, f.class_text, f.driver);
    }
    const auto verdict = check_channel(ChannelEvidence{c.ioports, root}, c.channel, c.force);
    EXPECT_EQ(verdict.refused, c.refused);
    if (c.message_parts.empty()) {
        EXPECT_EQ(verdict.message, "");
        return;
    }
    EXPECT_TRUE(test::is_one_line_note(verdict.message)) << verdict.message;
    EXPECT_EQ(verdict.message.rfind("romburn: ", 0), 0u) << verdict.message;
    for (const auto& part : c.message_parts) EXPECT_NE(verdict.message.find(part), std::string::npos) << part;
}

const std::vector<PciFunction> kPiixBoundCompat{{"0000:00:01.1", "0x010180\n", "ata_piix"}};
const std::vector<PciFunction> kPiixUnbound{{"0000:00:01.1", "0x010180\n", nullptr}};
const std::string kHidden = "/proc/ioports hides its addresses";

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelEvidenceVerdict,
    ::testing::Values(
        // Masked ioports alone: nothing is proved, whatever /sys holds (or lacks).
        EvidenceCase{"MaskedNoSysfs",
                     kMaskedFree,
                     0,
                     {},
                     kSecondary,
                     nullptr,
                     true,
                     {kHidden, "run as root", "ROMBURN_FORCE_CHANNEL", "0x170-0x177 and 0x376", "nothing was done"}},
        EvidenceCase{"MaskedEmptySysfs", kMaskedFree, 1, {}, kSecondary, nullptr, true, {kHidden}},
        EvidenceCase{"MaskedUnboundController",
                     kMaskedFree,
                     2,
                     kPiixUnbound,
                     kPrimary,
                     nullptr,
                     true,
                     {kHidden, "0x1F0-0x1F7 and 0x3F6"}},
        EvidenceCase{"MaskedWithDriverNames", kMaskedPiix, 0, {}, kSecondary, nullptr, true, {kHidden}},
        EvidenceCase{"MaskedForced",
                     kMaskedFree,
                     0,
                     {},
                     kSecondary,
                     "1",
                     false,
                     {"warning", kHidden, "ROMBURN_FORCE_CHANNEL=1"}},
        // /sys names the driver bound to the controller that decodes the channel.
        EvidenceCase{"MaskedAndBound",
                     kMaskedPiix,
                     2,
                     kPiixBoundCompat,
                     kSecondary,
                     nullptr,
                     true,
                     {"refused", "ata_piix", "0000:00:01.1", "0x170-0x177 and 0x376"}},
        EvidenceCase{"VisibleFreeButBound",
                     kVisibleFree,
                     2,
                     kPiixBoundCompat,
                     kPrimary,
                     nullptr,
                     true,
                     {"refused", "ata_piix", "0000:00:01.1", "0x1F0-0x1F7 and 0x3F6"}},
        EvidenceCase{"UnreadableButBound",
                     std::nullopt,
                     2,
                     kPiixBoundCompat,
                     kSecondary,
                     nullptr,
                     true,
                     {"refused", "ata_piix"}},
        EvidenceCase{"BoundForced",
                     kVisibleFree,
                     2,
                     kPiixBoundCompat,
                     kSecondary,
                     "1",
                     false,
                     {"warning", "ata_piix", "ROMBURN_FORCE_CHANNEL=1"}},
        EvidenceCase{"VisibleClaimNamedFirst",
                     kVisiblePiix,
                     2,
                     kPiixBoundCompat,
                     kSecondary,
                     nullptr,
                     true,
                     {"refused", "ata_piix", "holds the ports 0x170-0x177, 0x376"}},
        // Nothing bound, or bound to a function that does not decode these ports.
        EvidenceCase{"VisibleFreeUnbound", kVisibleFree, 2, kPiixUnbound, kSecondary, nullptr, false, {}},
        EvidenceCase{"VisibleFreeNoSysfs", kVisibleFree, 0, {}, kSecondary, nullptr, false, {}},
        EvidenceCase{"VisibleFreeEmptySysfs", kVisibleFree, 1, {}, kSecondary, nullptr, false, {}},
        // Programming interface 0x85: both channels native, no legacy ports.
        EvidenceCase{"BothChannelsNative",
                     kVisibleFree,
                     2,
                     {{"0000:00:1f.2", "0x010185\n", "ata_piix"}},
                     kSecondary,
                     nullptr,
                     false,
                     {}},
        // 0x81: the primary channel native, the secondary in compatibility mode.
        EvidenceCase{"PrimaryNativeSecondaryCompatAtSecondary",
                     kVisibleFree,
                     2,
                     {{"0000:00:14.1", "0x010181\n", "pata_atiixp"}},
                     kSecondary,
                     nullptr,
                     true,
                     {"pata_atiixp", "0000:00:14.1"}},
        EvidenceCase{"PrimaryNativeSecondaryCompatAtPrimary",
                     kVisibleFree,
                     2,
                     {{"0000:00:14.1", "0x010181\n", "pata_atiixp"}},
                     kPrimary,
                     nullptr,
                     false,
                     {}},
        // 0x84: the secondary channel native, the primary in compatibility mode.
        EvidenceCase{"SecondaryNativeAtSecondary",
                     kVisibleFree,
                     2,
                     {{"0000:00:14.1", "0x010184\n", "pata_via"}},
                     kSecondary,
                     nullptr,
                     false,
                     {}},
        EvidenceCase{"SecondaryNativeAtPrimary",
                     kVisibleFree,
                     2,
                     {{"0000:00:14.1", "0x010184\n", "pata_via"}},
                     kPrimary,
                     nullptr,
                     true,
                     {"pata_via"}},
        // Other storage classes (AHCI 0x0106, RAID 0x0104) decode no legacy ports.
        EvidenceCase{"AhciController",
                     kVisibleFree,
                     2,
                     {{"0000:00:1f.2", "0x010601\n", "ahci"}, {"0000:00:1f.3", "0x010400\n", "megaraid_sas"}},
                     kSecondary,
                     nullptr,
                     false,
                     {}},
        EvidenceCase{"UnreadableClassSkipped",
                     kVisibleFree,
                     2,
                     {{"0000:00:01.1", "not a class\n", "ata_piix"}},
                     kSecondary,
                     nullptr,
                     false,
                     {}},
        EvidenceCase{"SecondOfTwoControllersBound",
                     kVisibleFree,
                     2,
                     {{"0000:00:01.1", "0x01018f\n", nullptr}, {"0000:00:0c.0", "0x01018a\n", "pata_legacy_pci"}},
                     kSecondary,
                     nullptr,
                     true,
                     {"pata_legacy_pci", "0000:00:0c.0"}}),
    test::CaseName());

// The check from the text alone (no /sys looked at) refuses a masked view too.
TEST(ChannelCheckTextOnly, MaskedIoportsCannotProveTheChannelFree) {
    const auto verdict = check_channel(std::optional<std::string>(kMaskedFree), kSecondary, nullptr);
    EXPECT_TRUE(verdict.refused);
    EXPECT_NE(verdict.message.find(kHidden), std::string::npos) << verdict.message;
}

TEST(PciIdeBindings, ReadsEachBoundFunctionThatDecodesTheChannel) {
    FakeSysfs sysfs;
    sysfs.function("0000:00:01.1", "0x010180\n", "ata_piix");
    sysfs.function("0000:00:0c.0", "0x010185\n", "pata_sil680");
    sysfs.function("0000:00:0d.0", "0x010181\n", "pata_via");
    const auto secondary = ide_bindings(sysfs.root(), kSecondary);
    ASSERT_EQ(secondary.size(), 2u);
    EXPECT_EQ(secondary[0].function, "0000:00:01.1");
    EXPECT_EQ(secondary[0].driver, "ata_piix");
    EXPECT_EQ(secondary[1].function, "0000:00:0d.0");
    EXPECT_EQ(secondary[1].driver, "pata_via");
    const auto primary = ide_bindings(sysfs.root(), kPrimary);
    ASSERT_EQ(primary.size(), 1u);
    EXPECT_EQ(primary[0].driver, "ata_piix");
    EXPECT_TRUE(ide_bindings(sysfs.root() / "missing", kSecondary).empty());
}

// The class file's first word, as the kernel writes it and as it may not:
// leading blanks skipped, the word ended by a blank, a NUL or the file's
// end; with or without 0x, at most six hex digits.
struct ClassTextCase {
    const char* name;
    std::string class_text;
    bool bound;  // the function counts as an IDE controller on the secondary channel
};

class PciClassText : public ::testing::TestWithParam<ClassTextCase> {};

TEST_P(PciClassText, ReadsTheFirstWordAsTheClassCode) {
    const ClassTextCase& c = GetParam();
    FakeSysfs sysfs;
    sysfs.function("0000:00:01.1", c.class_text, "ata_piix");
    const auto bindings = ide_bindings(sysfs.root(), kSecondary);
    ASSERT_EQ(bindings.size(), c.bound ? 1u : 0u);
    if (c.bound) {
        EXPECT_EQ(bindings[0].driver, "ata_piix");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PciClassText,
    ::testing::Values(ClassTextCase{"KernelText", "0x010180\n", true}, ClassTextCase{"NoLineBreak", "0x010180", true},
                      ClassTextCase{"UpperCasePrefixAndDigits", "0X01018A\n", true},
                      ClassTextCase{"NoPrefix", "010180\n", true},
                      ClassTextCase{"LeadingBlanks", " \t\n\v\f\r0x010180\n", true},
                      ClassTextCase{"EndedByCarriageReturn", "0x010180\rjunk", true},
                      ClassTextCase{"EndedBySpace", "0x010180 0x030000\n", true},
                      ClassTextCase{"EndedByNul", std::string("0x010180\0junk", 13), true},
                      ClassTextCase{"NulInsideTheCode",
                                    std::string("0x0101\0"
                                                "80",
                                                9),
                                    false},
                      ClassTextCase{"SevenDigits", "0x0101800\n", false},
                      ClassTextCase{"LongWord", "0x01018000000000000000\n", false},
                      ClassTextCase{"PrefixOnly", "0x\n", false}, ClassTextCase{"NotHex", "0x01018g\n", false},
                      ClassTextCase{"BlanksOnly", " \n\n", false}, ClassTextCase{"Empty", "", false},
                      ClassTextCase{"OtherClass", "0x030000\n", false},
                      ClassTextCase{"SecondaryNative", "0x010185\n", false}),
    test::CaseName());

// The driver's name is the last part of the `driver` link, wherever it
// points; a link that ends in '/' names none, and no link is no driver.
TEST(PciIdeBindings, NamesTheDriverByTheLinksLastPart) {
    FakeSysfs sysfs;
    const fs::path devices = sysfs.root() / "bus/pci/devices";
    const auto function = [&](const char* address, const char* link) {
        fs::create_directories(devices / address);
        std::ofstream(devices / address / "class") << "0x010180\n";
        if (link != nullptr) fs::create_symlink(link, devices / address / "driver");
    };
    function("0000:00:01.1", "pata_legacy");
    function("0000:00:02.1", "../../drivers/ata_piix");
    function("0000:00:03.1", "../../drivers/ata_piix/");
    function("0000:00:04.1", nullptr);
    fs::create_directories(devices / "0000:00:05.1");
    std::ofstream(devices / "0000:00:05.1" / "class") << "0x010180\n";
    fs::create_directory(devices / "0000:00:05.1" / "driver");  // a folder, no link
    const auto bindings = ide_bindings(sysfs.root(), kSecondary);
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].function, "0000:00:01.1");
    EXPECT_EQ(bindings[0].driver, "pata_legacy");
    EXPECT_EQ(bindings[1].function, "0000:00:02.1");
    EXPECT_EQ(bindings[1].driver, "ata_piix");
    // The same tree under a root given with a trailing '/'.
    const auto again = ide_bindings(sysfs.root().string() + "/", kSecondary);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].driver, "ata_piix");
}

// romburn, started without CAP_SYS_ADMIN (and so with a masked
// /proc/ioports): it refuses on the driver check, before it asks for the
// ports. The build without port access aborts at ioperm, so a run that got
// past the check ends by a signal.
TEST(RomburnExecutable, MaskedIoportsRefusesBeforeAskingForThePorts) {
    const auto outcome = test::run_romburn(test::RomburnBuild::NoPortsAsNobody, {{"IMAGE.BIN"}, "/", {}, ""});
    ASSERT_TRUE(outcome.exited) << "status " << outcome.status;
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "") << "nothing of the run may start";
    EXPECT_TRUE(test::is_one_line_note(outcome.err)) << outcome.err;
    EXPECT_EQ(outcome.err.find("not running as root"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("kernel refused"), std::string::npos) << outcome.err;
    // This machine's own /sys may name a driver over the channel; then that is the reason given.
    if (ide_bindings("/sys", kSecondary).empty()) {
        EXPECT_NE(outcome.err.find(kHidden), std::string::npos) << outcome.err;
    } else {
        EXPECT_NE(outcome.err.find("is bound to the IDE controller"), std::string::npos) << outcome.err;
    }
}

}  // namespace
}  // namespace romburn::test
