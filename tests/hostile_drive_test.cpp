// A drive that answers every register read with noise: whatever it shows,
// the run ends (on its own or at the key press that stands for the person
// at the keyboard), with one of the program's exit statuses, and received
// data never lands outside data1.
#include <gtest/gtest.h>

#include <set>

#include "device/ata.h"
#include "image_builder.h"
#include "support/image_dir.h"
#include "support/registers.h"
#include "support/romburn_test_view.h"
#include "support/run_helpers.h"
#include "support/scripted_platform.h"

namespace romburn::test {
namespace {

using namespace secondary;  // the drive at its default position

constexpr std::uint32_t kSeeds = 300;

// One run of the updater against register noise drawn from `seed`.
void run_on_noise(std::uint32_t seed) {
    ScriptedPlatform platform;
    std::uint32_t state = seed * 2654435761u + 1;
    platform.on_read = [&state](std::uint16_t port, std::uint16_t& value) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        value = static_cast<std::uint16_t>(state >> 8);
        // Most readings are drawn from values a drive does show, so that many
        // runs get past the reset and reach every row of the final status.
        static constexpr std::uint8_t kStatuses[] = {0x00, 0x08, 0x40, 0x41, 0x48, 0x50, 0x51, 0x58, 0x80, 0x88};
        const bool plausible = (state & 3) != 0;
        if (plausible && port == kStatus) value = kStatuses[(state >> 2) % std::size(kStatuses)];
        if (plausible && port == kReason) value = static_cast<std::uint16_t>((state >> 2) & 3);
        if (plausible && port == kCountLow) value = ata::kSignatureLow;
        if (plausible && port == kCountHigh) value = ata::kSignatureHigh;
        return true;
    };
    // Every clock reading is a new second, so each bounded wait gives up
    // after ten readings; the key stands in for a person ending a drive that
    // keeps its BSY or its restart going.
    platform.clock = {1000};
    platform.clock_step = 1;
    platform.press_key_after(2'000'000);
    platform.access_limit = 4'000'000;  // well past the key

    auto program = std::make_unique<Romburn>(platform, platform);
    const char* argv[] = {"romburn", kImageName};
    const int status = program->run(2, argv);

    const std::set<int> known{0, 0x40, 0x41, 0x51, 0xFF, 0xEE};
    EXPECT_TRUE(known.count(status) == 1) << status;
    if (status == 0x41 || status == 0x51 || status == 0xFF) {
        EXPECT_NE(platform.console.find("Executing!\n"), std::string::npos);
    }
    // data2 belongs to a 128 KB image only: no reply from the drive reaches it.
    const bool data2_untouched = std::all_of(run_state(program).data2.begin(), run_state(program).data2.end(),
                                             [](std::uint8_t byte) { return byte == 0; });
    EXPECT_TRUE(data2_untouched);
}

TEST(NoisyDrive, EveryRunEndsWithAKnownStatusAndKeepsStoresInsideData1) {
    ImageDir dir;
    dir.write(kImageName, tools::build_image(65536, image::Layout::Standard, image::ImageFields{}));
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        run_on_noise(seed);
    }
}

}  // namespace
}  // namespace romburn::test
