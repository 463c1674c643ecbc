// The boot medium's seam over the simulated PC, for tests of its screens and
// flow: both consoles collected, keys typed as a person types them (each
// answer after its question), image places in test folders, the kernel's
// /proc/ioports as given, and a power-off that ends the flow. The IDE ports
// are the simulator's: no test of the medium reaches a port of this machine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "medium/medium_flow.h"
#include "medium/medium_system.h"
#include "sim/sim_platform.h"

namespace romburn::test {

// Thrown by the fake's power-off, and by take_key when the person has typed
// everything: the two ways a test's flow comes to an end.
struct PoweredOff {};
struct OutOfKeys {};

// /proc/ioports of a PC whose IDE controller no driver holds.
inline constexpr const char* kFreeIoports =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0170-0177 : 0000:00:01.1\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "  0376-0376 : 0000:00:01.1\n"
    "  03f6-03f6 : 0000:00:01.1\n";

class FakeMediumSystem final : public medium::MediumSystem {
public:
    explicit FakeMediumSystem(sim::SimSetup setup = {}) : sim_(std::move(setup)) {}

    // ---- what the test sets up
    // Keys the person types, in order, after the questions.
    void type(const std::string& keys) { typed_ += keys; }
    // Keys typed before the next question is shown (during a run, say):
    // they wait on the console until the medium drops them.
    void type_ahead(const std::string& keys) { ahead_ += keys; }
    // The same, while the medium reads its image places (once).
    void type_ahead_while_listing(const std::string& keys) { ahead_at_listing_ = keys; }
    // Each listing of an image place takes this long on the simulated
    // clock, as a floppy's read does.
    void set_listing_ns(std::uint64_t ns) { listing_ns_ = ns; }
    // A file of the image places that reads short with `error`, as a floppy
    // with a bad sector does.
    void fail_reads_of(const std::string& path, std::string error) { read_errors_[path] = std::move(error); }
    // Asked on every key poll during a wait of romburn's: true once a key
    // is pressed then.
    void set_key_during_wait(std::function<bool()> pressed) { key_during_wait_ = std::move(pressed); }
    void add_place(const std::string& directory, const std::string& where) { places_.push_back({directory, where}); }
    void set_auto(const std::string& words) { auto_ = words; }
    void set_ioports(std::optional<std::string> text) { ioports_ = std::move(text); }
    // A floppy for the run's records; `error` makes every append fail so.
    void set_floppy_record(std::string error = "") {
        floppy_ = true;
        record_error_ = std::move(error);
    }

    // ---- what the test reads
    sim::SimPlatform& sim() { return sim_; }
    // The simulator's trace length at each listing of an image place.
    const std::vector<std::size_t>& listings() const { return listings_; }
    const std::string& screen() const { return screen_; }
    const std::string& serial() const { return serial_; }
    bool powered_off() const { return powered_off_; }
    // ROMBURN.LOG as the appends left it, and the serial console as it stood
    // at each append.
    const std::string& record() const { return record_; }
    const std::vector<std::string>& serial_at_appends() const { return serial_at_appends_; }
    const std::vector<unsigned>& pauses() const { return pauses_; }
    std::size_t keys_left() const { return typed_.size() - next_key_; }
    // Keys typed ahead that the medium dropped unread.
    std::size_t keys_dropped() const { return dropped_; }
    const std::vector<ata::Channel>& granted() const { return granted_; }

    // ---- the seam
    void to_screen(std::string_view bytes) override { screen_.append(bytes); }
    void to_serial(std::string_view bytes) override { serial_.append(bytes); }
    bool key_waiting() override { return !ahead_.empty() || (key_during_wait_ && key_during_wait_()); }
    char take_key() override {
        if (!ahead_.empty()) {
            const char key = ahead_.front();
            ahead_.erase(0, 1);
            return key;
        }
        if (next_key_ == typed_.size()) throw OutOfKeys{};
        return typed_[next_key_++];
    }
    void drop_keys() override {
        dropped_ += ahead_.size();
        ahead_.clear();
    }
    Platform& machine() override { return machine_ != nullptr ? *machine_ : sim_; }
    // The IDE ports through `machine` (a platform over sim()) instead.
    void set_machine(Platform& machine) { machine_ = &machine; }
    std::optional<std::string> grant_ports(const ata::Channel& channel) override {
        granted_.push_back(channel);
        return std::nullopt;
    }
    hw::ChannelEvidence channel_evidence() override { return {ioports_, {}}; }
    std::uint64_t now_ns() override { return sim_.now_ns(); }
    std::vector<medium::ImagePlace> image_places() override { return places_; }
    std::string places_problem() override { return places_problem_; }
    bool started_from_cd_or_stick() override { return from_cd_; }
    void set_started_from_cd(bool from_cd) { from_cd_ = from_cd; }
    void set_places_problem(std::string problem) { places_problem_ = std::move(problem); }
    std::vector<medium::DirectoryEntry> list_directory(const std::string& directory) override;
    medium::FileBytes read_file(const std::string& path, std::size_t limit) override;
    std::optional<std::string> auto_line() override { return auto_; }
    bool enter_directory(const std::string& directory) override;
    medium::RecordWrite append_record(std::string_view text) override;
    void pause_seconds(unsigned seconds) override { pauses_.push_back(seconds); }
    void power_off() override {
        powered_off_ = true;
        throw PoweredOff{};
    }

private:
    sim::SimPlatform sim_;
    std::string typed_;
    std::size_t next_key_ = 0;
    Platform* machine_ = nullptr;
    std::string ahead_;
    std::string places_problem_;
    bool from_cd_ = false;
    std::string ahead_at_listing_;
    std::uint64_t listing_ns_ = 0;
    std::vector<std::size_t> listings_;
    std::size_t dropped_ = 0;
    std::map<std::string, std::string> read_errors_;
    std::function<bool()> key_during_wait_;
    std::vector<medium::ImagePlace> places_;
    std::optional<std::string> auto_;
    std::optional<std::string> ioports_ = std::string(kFreeIoports);
    std::string screen_;
    std::string serial_;
    bool powered_off_ = false;
    bool floppy_ = false;
    std::string record_error_;
    std::string record_;
    std::vector<std::string> serial_at_appends_;
    std::vector<unsigned> pauses_;
    std::vector<ata::Channel> granted_;
};

enum class FlowEnd { PoweredOff, WaitingForKey };

// Runs the medium's flow until it powers the PC off or waits for a key the
// person has not typed.
FlowEnd run_flow(FakeMediumSystem& system);

}  // namespace romburn::test
