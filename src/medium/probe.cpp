#include "medium/probe.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "device/ata.h"
#include "driver/romburn.h"
#include "packet/inquiry_data.h"
#include "platform/forwarding_platform.h"

namespace romburn::medium {
namespace {

// Status of an empty channel: nothing drives the bus, which floats high.
constexpr std::uint8_t kFloatingBus = 0xFF;
// A disk answers IDENTIFY DEVICE within milliseconds; a dead one is given
// two ticks of the seconds clock.
constexpr std::uint32_t kIdentifySeconds = 2;

// romburn's device code over the machine's ports, with its console text
// dropped: the probe only looks. A key typed on a console ends a wait.
class ProbePlatform final : public ForwardingPlatform {
public:
    explicit ProbePlatform(MediumSystem& system) : ForwardingPlatform(system.machine()), system_(system) {}

    bool _kbhit() override { return system_.key_waiting(); }
    void write(std::string_view) override {}
    void diagnostic(std::string_view text) override { notes.append(text); }

    std::string notes;

private:
    MediumSystem& system_;
};

// A field of the INQUIRY data as text: trailing blanks dropped, anything
// unprintable shown as '?'.
std::string field(std::span<const std::uint8_t> data, std::size_t offset, std::size_t chars) {
    std::string text;
    for (std::size_t k = 0; k < chars; ++k) {
        const std::uint8_t byte = data[offset + k];
        text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A device shows DRDY: is it a disk? An empty master beside a slave can
// show the same status (QEMU's does), but only a disk answers IDENTIFY
// DEVICE with its data; the data is read off and dropped.
bool answers_identify(Platform& platform, const ata::Channel& channel) {
    const std::uint16_t status_command = channel.port(ata::kOffsetStatusCommand);
    platform._outp(status_command, ata::kCmdIdentifyDevice);
    const std::uint32_t start = platform.time();
    std::uint8_t status = platform._inp(status_command);
    while ((status & ata::kStatusBsy) != 0 && platform.time() - start < kIdentifySeconds) {
        status = platform._inp(status_command);
    }
    if ((status & (ata::kStatusBsy | ata::kStatusDrq)) != ata::kStatusDrq) return false;
    for (std::uint16_t k = 0; k < ata::kIdentifyWords; ++k) platform._inpw(channel.port(ata::kOffsetData));
    return true;
}

// READ (10) of logical block 16, one block: a CD's primary volume
// descriptor. Word k carries byte 2k low, byte 2k+1 high.
constexpr std::array<std::uint16_t, 6> kReadVolumeDescriptor{ata::kOpRead10, 0x0000, 0x1000, 0x0000, 0x0001, 0x0000};
constexpr std::size_t kStandardIdOffset = 1;  // "CD001"
constexpr std::string_view kStandardId = "CD001";
constexpr std::size_t kVolumeIdOffset = 40;
constexpr std::size_t kVolumeIdBytes = 32;
// romburn-bootimage names its ISO so.
constexpr std::string_view kMediumVolumeId = "ROMBURN";

// Whether the drive's disc is this medium: its primary volume descriptor
// carries the medium's volume name. A drive without a disc ends the
// command with ERR and no data; a key or a drive that stops answering ends
// the look.
bool holds_this_medium(Romburn& prog) {
    const std::optional<std::vector<std::uint8_t>> reply = prog.packet_data_in(kReadVolumeDescriptor);
    if (!reply || reply->size() < kVolumeIdOffset + kVolumeIdBytes) return false;
    const auto at = [&](std::size_t offset, std::size_t bytes) {
        return std::string(reinterpret_cast<const char*>(reply->data()) + offset, bytes);
    };
    std::string volume = at(kVolumeIdOffset, kVolumeIdBytes);
    while (!volume.empty() && volume.back() == ' ') volume.pop_back();
    return at(kStandardIdOffset, kStandardId.size()) == kStandardId && volume == kMediumVolumeId;
}

// One position under probe: a fresh run state over a platform of its own
// (its notes are the position's), its registers set by romburn's own option
// word.
struct Probing {
    Probing(MediumSystem& system, const PositionName& position) : platform(system), name(position) {}

    ProbePlatform platform;
    NoRunObserver unwatched;
    Romburn prog{platform, unwatched};
    const PositionName& name;
};

// What the reset and INQUIRY found at the position, in the report's words;
// a device without the signature that shows an ATA status is asked for
// IDENTIFY DEVICE, and on a CD boot an ATAPI drive for its disc.
PositionReport report_of(MediumSystem& system, Probing& probing, const PositionProbe& found) {
    PositionReport report;
    switch (found.answer) {
    case PositionProbe::Answer::Ended:
        report.found = Found::Stopped;
        report.reason = probing.platform.notes;
        return report;
    case PositionProbe::Answer::NoSignature: {
        const bool ata_device = found.status != kFloatingBus && (found.status & ata::kStatusBsy) == 0 &&
                                (found.status & ata::kStatusDrdy) != 0;
        const ata::Channel& channel = channel_of(probing.name);
        report.found = ata_device && answers_identify(probing.platform, channel) ? Found::Disk : Found::Nothing;
        return report;
    }
    case PositionProbe::Answer::Atapi:
        break;
    }
    report.found = Found::Atapi;
    if (!found.inquiry_answered) {
        report.reason = probing.platform.notes;
        return report;
    }
    report.inquiry_answered = true;
    using namespace inquiry_data;
    report.vendor = field(found.inquiry, kVendorOffset, kVendorLength);
    report.product = field(found.inquiry, kProductOffset, kProductLength);
    report.revision = field(found.inquiry, kRevisionOffset, kRevisionLength);
    for (std::size_t k = 0; k < kRevisionLength; ++k) report.revision_bytes[k] = found.inquiry[kRevisionOffset + k];
    // On a CD boot the drive the PC started from is among the candidates.
    if (system.started_from_cd_or_stick()) report.boot_disc = holds_this_medium(probing.prog);
    return report;
}

// The positions of one role, the primary channel's first: both masters, or
// both slaves (indices into kPositions).
constexpr std::array<std::array<std::size_t, 2>, 2> kRounds{{{0, 2}, {1, 3}}};

}  // namespace

// The devices of one role under probe, the primary channel's first, and
// the one started last, whose delay covers both resets.
struct PositionsProbe::Round {
    std::array<std::size_t, 2> positions{};
    std::array<std::unique_ptr<Probing>, 2> probing;
    Probing* last = nullptr;
};

PositionsProbe::PositionsProbe(MediumSystem& system) : system_(system) {}

PositionsProbe::~PositionsProbe() = default;

void PositionsProbe::start() {
    // A key ends a wait of the probe: only one typed while it runs counts.
    system_.drop_keys();
    const hw::ChannelEvidence evidence = system_.channel_evidence();
    for (std::size_t k = 0; k < kPositions.size(); ++k) {
        const ata::Channel& channel = channel_of(kPositions[k]);
        // The medium has no override: a held channel is never driven.
        const hw::ChannelVerdict verdict = hw::check_channel(evidence, channel, nullptr);
        if (verdict.refused) {
            reports_[k].found = Found::NotProbed;
            reports_[k].reason = verdict.message;
            continue;
        }
        if (const auto refusal = system_.grant_ports(channel)) {
            reports_[k].found = Found::NotProbed;
            reports_[k].reason = "the kernel refused the I/O ports (" + *refusal + ")\n";
            continue;
        }
        granted_[k] = true;
    }
    start_round(0);
}

ProbeReport PositionsProbe::finish() {
    // Keys typed while other work ran between the halves (the floppy read)
    // were typed before any wait of the probe.
    system_.drop_keys();
    finish_round();
    start_round(1);
    finish_round();
    return reports_;
}

// The two channels are separate buses, so the devices of one role are reset
// together and one one-second delay covers both resets: the masters, then
// the slaves. On each channel the master's probe ends before the slave's
// begins, and nothing reaches a channel between its device's reset and that
// device's signature read, so each device gets romburn's reset access for
// access, as the update sends it.
void PositionsProbe::start_round(std::size_t role) {
    round_ = std::make_unique<Round>();
    round_->positions = kRounds[role];
    for (std::size_t r = 0; r < round_->positions.size(); ++r) {
        const std::size_t k = round_->positions[r];
        if (!granted_[k]) continue;
        auto probing = std::make_unique<Probing>(system_, kPositions[k]);
        const char* argv[] = {"romburn", "PROBE.BIN", kPositions[k].word};
        if (probing->prog.command_line(3, argv)) {
            reports_[k].found = Found::NotProbed;
            continue;
        }
        round_->probing[r] = std::move(probing);
    }
    for (const auto& position : round_->probing) {
        if (!position) continue;
        position->prog.probe_start();
        round_->last = position.get();
    }
}

void PositionsProbe::finish_round() {
    if (round_->last == nullptr) return;
    round_->last->prog.probe_delay();
    std::array<PositionProbe, 2> found;
    for (std::size_t r = 0; r < round_->positions.size(); ++r) {
        if (!round_->probing[r]) continue;
        found[r] = round_->probing[r]->prog.probe_finish();
        // A key that ended this device's wait ends no other's.
        if (found[r].answer == PositionProbe::Answer::Ended) system_.drop_keys();
    }
    for (std::size_t r = 0; r < round_->positions.size(); ++r) {
        if (round_->probing[r]) reports_[round_->positions[r]] = report_of(system_, *round_->probing[r], found[r]);
    }
}

ProbeReport probe_positions(MediumSystem& system) {
    PositionsProbe probe(system);
    probe.start();
    return probe.finish();
}

std::string describe(const PositionReport& report) {
    switch (report.found) {
    case Found::Nothing:
        return "nothing";
    case Found::Disk:
        return "a disk (not a CD-ROM drive)";
    case Found::NotProbed:
        return "not looked at (see below)";
    case Found::Stopped:
        return "not looked at (a key ended the wait)";
    case Found::Atapi:
        break;
    }
    if (!report.inquiry_answered) return "an ATAPI device that did not answer INQUIRY";
    return "ATAPI drive " + report.vendor + " " + report.product + ", version " + report.revision +
           (report.boot_disc ? " (the CD this PC started from)" : "");
}

}  // namespace romburn::medium
