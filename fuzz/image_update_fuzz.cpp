// The image steps through a whole update on the simulated PC: the input
// describes an image file (its length, identification fields, body and
// byte patches), the option word, where the drive sits and the fault it
// shows. Whatever the image, the run ends within its bound, with a status of
// the table, touching only the selected channel; the drive's flash is the
// old ROM or exactly the image, and 64 means it is the image.
//
// Input: flags, fault, length (3 bytes, little-endian), drive code (2),
// ROM size word (2), version (4), body seed, then patches of 4 bytes each
// (offset, 3 bytes little-endian, taken modulo the length; value).
//   flags bit 0: N layout (the option word gets an N, the drive reads its
//   fields there); bit 1: a 128 KB flash; bit 2: no image file at all;
//   bits 3-4: the option word (none, /PM, /PS, /SS); bits 5-6: where the
//   drive sits (PM, PS, SM, SS).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/romburn.h"
#include "fuzz_support.h"
#include "image/layout.h"
#include "image_builder.h"
#include "sim/fault.h"
#include "sim/sim_platform.h"
#include "support/romburn_test_view.h"

namespace romburn::fuzz {
namespace {

constexpr std::uint32_t kMaxFileBytes = 0x40000;  // past the largest sum (0xFF00 * 4)
// A drive that hangs (by its fault) is ended by a key at this many port
// accesses; a sound 128 KB update makes about 70,000.
constexpr std::size_t kKeyAtAccess = 150'000;
constexpr std::size_t kMaxSteps = 4 * kKeyAtAccess;

sim::Position position_of(std::uint8_t bits) {
    constexpr sim::Position kPositions[] = {sim::Position::PrimaryMaster, sim::Position::PrimarySlave,
                                            sim::Position::SecondaryMaster, sim::Position::SecondarySlave};
    return kPositions[bits & 3];
}

void run_one(std::span<const std::uint8_t> data) {
    InputReader in(data);
    const std::uint8_t flags = in.byte();
    const auto faults = sim::fault_table();
    const sim::FaultRow& fault = faults[in.byte() % faults.size()];
    const std::uint32_t length = std::min(in.little_endian(3), kMaxFileBytes);
    image::ImageFields fields;
    for (auto& b : fields.drive_code) b = in.byte();
    for (auto& b : fields.rom_size) b = in.byte();
    for (auto& b : fields.version) b = in.byte();
    const std::uint8_t seed = in.byte();

    const bool layout_n = (flags & 1) != 0;
    const image::Layout layout = layout_n ? image::Layout::N : image::Layout::Standard;
    const std::size_t flash_bytes = (flags & 2) != 0 ? image::kImage128K : image::kImage64K;
    const bool no_file = (flags & 4) != 0;
    constexpr const char* kOptions[] = {"", "/PM", "/PS", "/SS"};
    std::string option = kOptions[(flags >> 3) & 3];
    if (layout_n) option = (option.empty() ? "/SM" : option) + "N";

    // The drive's present flash: the sound drive's fields, revision 1.00.
    image::ImageFields old_fields;
    old_fields.rom_size = {0x00, flash_bytes == image::kImage128K ? std::uint8_t{0x80} : std::uint8_t{0x40}};
    old_fields.version = {'1', '.', '0', '0'};
    const auto old_rom = tools::build_image(flash_bytes, layout, old_fields, 7);

    // The image file: the old ROM's body or a body of its own, the fields, the patches.
    std::vector<std::uint8_t> file = seed == 0 ? old_rom : tools::build_image(flash_bytes, layout, fields, seed);
    file.resize(length, 0xA5);
    image::write_fields(file, layout, fields);
    while (!in.empty() && length != 0) {
        const std::uint32_t offset = in.little_endian(3) % length;
        file[offset] = in.byte();
    }

    sim::SimSetup setup;
    setup.drive_at = position_of(static_cast<std::uint8_t>(flags >> 5));
    setup.drive.rom = old_rom;
    setup.drive.layout = layout;
    setup.drive.fault = fault.fault;
    setup.drive.timing.restart_ns = 200'000'000;
    sim::SimPlatform sim(std::move(setup));
    sim.set_trace_limit(0);
    sim.press_key_at(kKeyAtAccess);

    // The channel the option word names: "/P" anywhere is the primary one.
    const ata::Channel& channel = option.find("/P") != std::string::npos ? ata::kPrimary : ata::kSecondary;
    ChannelGuard guard(sim, channel, kMaxSteps);
    TempImage image_file(file);
    if (no_file) image_file.remove();

    Romburn program(guard, sim);
    std::vector<const char*> argv{"romburn", image_file.name()};
    if (!option.empty()) argv.push_back(option.c_str());
    const int status = program.run(static_cast<int>(argv.size()), argv.data());

    require(is_exit_status(status), "the exit status is one of the table");
    const auto& flash = sim.drive().flash();
    const bool is_old = flash == old_rom;
    const bool is_image =
        !no_file && file.size() >= flash.size() && std::equal(flash.begin(), flash.end(), file.begin());
    require(is_old || is_image, "the flash is the old ROM or exactly the image");
    if (!is_old) require(sim.drive().flash_programmed(), "a flash that changed was programmed");
    if (sim.drive().flash_programmed()) require(is_image, "a programmed flash is exactly the image");
    if (status == 0x40) require(is_image && sim.drive().flash_programmed(), "64 only when the flash is the image");
    require(sim.bus_violations().empty(), "every access is one the bus carries");

    // data2 holds the image's second 64 KB of a 128 KB image, and nothing else ever.
    const bool loaded_128k = test::run_state(program).rom_size == image::kRomSize128K &&
                             sim.console().find("Executing!\n") != std::string::npos;
    if (loaded_128k) {
        require(std::equal(test::run_state(program).data2.begin(), test::run_state(program).data2.end(),
                           file.begin() + image::kImage64K),
                "data2 holds the image's second 64 KB");
    } else if (test::run_state(program).rom_size != image::kRomSize128K) {
        require(std::all_of(test::run_state(program).data2.begin(), test::run_state(program).data2.end(),
                            [](std::uint8_t b) { return b == 0; }),
                "no store reaches data2 for a 64 KB image");
    }
}

}  // namespace
}  // namespace romburn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    romburn::fuzz::run_one(std::span<const std::uint8_t>(data, size));
    return 0;
}
