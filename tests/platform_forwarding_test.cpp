// The decorators' base passes every operation of the seam on to the inner
// platform, in order and unchanged, and hands back what the inner one
// answered.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/forwarding_platform.h"
#include "support/registers.h"
#include "support/scripted_platform.h"

namespace romburn::test {
namespace {

using namespace secondary;

// Overrides nothing, so calls on it run the forwarding of the base class itself. The inherited
// constructor takes the inner platform.
class Plain final : public ForwardingPlatform {
public:
    using ForwardingPlatform::ForwardingPlatform;
};

TEST(ForwardingPlatform, EveryOperationReachesTheInnerPlatformAndItsAnswerComesBack) {
    ScriptedPlatform inner;
    inner.script(kStatus, {0x58});
    inner.script(kData, {0xBEEF});
    inner.clock = {1593835520};
    // The four port accesses below come before the key query, so the key is down by then; moving
    // _kbhit() ahead of them would change its answer.
    inner.press_key_after(4);
    Plain outer(inner);

    EXPECT_EQ(outer._inp(kStatus), 0x58);
    outer._outp(kDriveHead, ata::kSelectMaster);
    EXPECT_EQ(outer._inpw(kData), 0xBEEF);
    outer._outpw(kData, 0x1234);
    EXPECT_TRUE(outer._kbhit());
    EXPECT_EQ(outer.time(), 1593835520U);
    outer.write("Old ");
    outer.diagnostic("romburn: a note\n");

    // One list for all six calls proves their order as well as their ports and values. Text output
    // leaves no event in it, which is why the two strings are compared separately.
    EXPECT_EQ(inner.trace, (std::vector<trace::Event>{in8(kStatus, 0x58),
                                                      out8(kDriveHead, ata::kSelectMaster),
                                                      in16(kData, 0xBEEF),
                                                      out16(kData, 0x1234),
                                                      {trace::Kind::KbHit, 0, 1},
                                                      {trace::Kind::Time, 0, 1593835520}}));
    // The trailing space and the lack of a newline would reveal text that was trimmed or completed
    // on the way.
    EXPECT_EQ(inner.console, "Old ");
    EXPECT_EQ(inner.diagnostics, "romburn: a note\n");
}

}  // namespace
}  // namespace romburn::test
