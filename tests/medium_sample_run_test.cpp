// The boot medium's run of romburn takes romburn's own start: a sample from
// romburn-mkimage is refused before the port grant and before any access to
// the simulated PC's ports, with romburn's line on both consoles; an image
// without the mark is granted its channel and updates the drive.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "medium/consoles.h"
#include "medium/romburn_run.h"
#include "support/image_dir.h"
#include "support/medium_fake.h"
#include "support/sample_image.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

TEST(MediumRunSample, RefusedBeforeThePortsAreGrantedOrTouched) {
    ImageDir dir;
    make_sample(dir, {"SAMPLE.BIN", "--size", "65536", "--drive", "QX", "--revision", "2.00"});
    FakeMediumSystem system;
    medium::Consoles consoles(system);
    EXPECT_EQ(medium::run_romburn(system, consoles, {"SAMPLE.BIN", "/SM"}).status, 0);
    EXPECT_EQ(system.serial(), sample_refusal("SAMPLE.BIN"));
    EXPECT_TRUE(system.granted().empty());
    EXPECT_EQ(system.sim().port_accesses(), 0u);
}

TEST(MediumRunSample, AnUnmarkedImageIsGrantedItsChannelAndUpdates) {
    ImageDir dir;
    dir.write("QX200.BIN", tools::build_image(65536, image::Layout::Standard, fields_for(65536, "2.00")));
    FakeMediumSystem system;
    medium::Consoles consoles(system);
    EXPECT_EQ(medium::run_romburn(system, consoles, {"QX200.BIN", "/SM"}).status, 64);
    ASSERT_EQ(system.granted().size(), 1u);
    EXPECT_EQ(system.granted()[0].base, ata::kSecondary.base);
    EXPECT_GT(system.sim().port_accesses(), 0u);
}

}  // namespace
}  // namespace romburn::test
