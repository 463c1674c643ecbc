// A first whole run against a scripted channel: usage screen and the
// missing-argument text, before any port is touched.
#include <memory>

#include <gtest/gtest.h>

#include "driver/romburn.h"
#include "support/scripted_platform.h"

namespace romburn::test {
namespace {

TEST(CommandLineSmoke, NoArgumentPrintsErrorAndTouchesNoPort) {
    ScriptedPlatform platform;
    auto program = std::make_unique<Romburn>(platform, platform);
    const char* argv[] = {"romburn"};
    EXPECT_EQ(program->run(1, argv), 0);
    EXPECT_EQ(platform.console, " Error\n ");
    EXPECT_TRUE(platform.trace.empty());
}

}  // namespace
}  // namespace romburn::test
