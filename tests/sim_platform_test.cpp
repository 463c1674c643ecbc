// The simulated PC's clock, keyboard script, trace and console.
#include <gtest/gtest.h>

#include "image_builder.h"
#include "support/image_dir.h"
#include "support/registers.h"
#include "support/run_helpers.h"
#include "support/sim_host.h"
#include "support/sim_run.h"

namespace romburn::test {
namespace {

using sim::PlatformTiming;
using sim::SimPlatform;
using sim::SimSetup;
using test::PrintTo;

using namespace secondary;  // the drive at its default position

// Simulated time moves only with the host's calls, so sums of the default costs must match to the
// nanosecond. Creating the platform costs nothing.
TEST(SimClock, AdvancesPerAccessPerKeyPollAndPerClockRead) {
    SimPlatform platform;
    const PlatformTiming timing;
    EXPECT_EQ(platform.now_ns(), 0u);
    platform._inp(kStatus);
    EXPECT_EQ(platform.now_ns(), timing.access_ns);
    platform._outpw(kData, 0);
    platform._kbhit();
    EXPECT_EQ(platform.now_ns(), 2 * timing.access_ns + timing.kbhit_ns);
    platform.time();
    EXPECT_EQ(platform.now_ns(), 2 * timing.access_ns + timing.kbhit_ns + timing.time_call_ns);
}

// A clock read itself takes about a millisecond of simulated time, so a loop that does nothing but
// read the clock still gets through a second. The range leaves room for where in the second the
// first read falls.
TEST(SimClock, OneSecondDelayCostsAboutAThousandClockReads) {
    SimPlatform platform;
    const std::uint32_t start = platform.time();
    int reads = 0;
    while (platform.time() != start + 1) ++reads;
    EXPECT_GE(reads, 990);
    EXPECT_LE(reads, 1000);
}

struct ClockStart {
    const char* name;
    std::uint32_t seconds;
    std::uint32_t subsecond_ns;
    // Can already differ from the start, because a read moves the clock before it takes the
    // seconds.
    std::uint32_t first;  // first reading
    int reads_to_next;    // further reads until the next second shows
};

class SimClockStart : public ::testing::TestWithParam<ClockStart> {};

TEST_P(SimClockStart, SecondsFollowTheStartAndWrapAt32Bits) {
    SimSetup setup;
    setup.start_seconds = GetParam().seconds;
    setup.start_subsecond_ns = GetParam().subsecond_ns;
    SimPlatform platform(std::move(setup));
    EXPECT_EQ(platform.time(), GetParam().first);
    // Begins at 1 so that the read which ends the loop is counted too.
    int reads = 1;
    while (platform.time() == GetParam().first) ++reads;
    EXPECT_EQ(reads, GetParam().reads_to_next);
}

// With 1 ms a read, a start at 998 ms shows 100 at 999 ms, and the next read reaches 101: one
// further read. A start at 0xFFFFFFFF and 999 ms wraps to 0 on the very first read, exactly on the
// second, so a full 1000 reads follow before 1 shows. A start on the second has its first read at
// 1 ms, which leaves 999.
INSTANTIATE_TEST_SUITE_P(Starts, SimClockStart,
                         ::testing::Values(ClockStart{"OnTheSecond", 100, 0, 100, 999},
                                           ClockStart{"JustBeforeTheNextSecond", 100, 998'000'000, 100, 1},
                                           ClockStart{"WrapsAfterTheLastSecond", 0xFFFFFFFF, 999'000'000, 0, 1000},
                                           ClockStart{"AtTheLastSecond", 0xFFFFFFFF, 0, 0xFFFFFFFF, 999}),
                         CaseName());

TEST(SimKeyboard, ScriptedKeyBecomesAndStaysPending) {
    SimPlatform platform;
    // The moment is given in port accesses, not in time or polls: the two polls that find no key
    // bring it no nearer, and the third port read makes it due.
    platform.press_key_at(3);
    EXPECT_FALSE(platform._kbhit());
    platform._inp(kStatus);
    platform._inp(kStatus);
    EXPECT_FALSE(platform._kbhit());
    platform._inp(kStatus);
    EXPECT_EQ(platform.port_accesses(), 3u);
    EXPECT_TRUE(platform._kbhit());
    EXPECT_TRUE(platform._kbhit());
}

// A source set without an interval is asked on each poll and its key is not kept: once it answers
// false, the poll is false again. A key from press_key_now() holds even while the source still
// says no.
TEST(SimKeyboard, KeyNowAndExternalSourceOrTogether) {
    SimPlatform platform;
    bool outside = false;
    platform.set_key_source([&outside] { return outside; });
    EXPECT_FALSE(platform._kbhit());
    outside = true;
    EXPECT_TRUE(platform._kbhit());
    outside = false;
    EXPECT_FALSE(platform._kbhit());
    platform.press_key_now();
    EXPECT_TRUE(platform._kbhit());
}

TEST(SimTrace, RecordsEveryAccessInOrderWithItsValue) {
    SimSetup setup;
    setup.start_seconds = 0x12345678;
    SimPlatform platform(std::move(setup));
    platform._outp(kDriveHead, ata::kSelectMaster);
    platform._inp(kStatus);
    platform._outpw(kData, 0xBEEF);
    platform._inpw(kData);
    platform._kbhit();
    platform.time();
    // Polls and clock reads have no port and record 0 there. The clock event's value is the
    // seconds returned, and the data read gives 0 because no DRQ is up.
    const std::vector<trace::Event> expected{{trace::Kind::Out8, kDriveHead, ata::kSelectMaster},
                                             {trace::Kind::In8, kStatus, ata::kStatusNoBits},
                                             {trace::Kind::Out16, kData, 0xBEEF},
                                             {trace::Kind::In16, kData, 0x0000},
                                             {trace::Kind::KbHit, 0, 0},
                                             {trace::Kind::Time, 0, 0x12345678}};
    EXPECT_EQ(platform.trace(), expected);
}

TEST(SimTrace, LimitCapsRecordingButNotTheAccesses) {
    SimPlatform platform;
    platform.set_trace_limit(2);
    for (int k = 0; k < 5; ++k) platform._inp(kStatus);
    EXPECT_EQ(platform.trace().size(), 2u);
    EXPECT_EQ(platform.port_accesses(), 5u);
    // Cleared first, so that an empty trace afterwards can only mean the new read was not kept.
    platform.clear_trace();
    platform.set_trace_limit(0);
    platform._inp(kStatus);
    EXPECT_TRUE(platform.trace().empty());
}

TEST(SimTrace, LimitZeroKeepsNoAccessOfAnyKindAndALaterLimitRecordsAgain) {
    SimPlatform platform;
    platform.set_trace_limit(0);
    platform._outp(kDriveHead, ata::kSelectMaster);
    platform._inp(kStatus);
    platform._outpw(kData, 0xBEEF);
    platform._inpw(kData);
    platform._kbhit();
    platform.time();
    EXPECT_TRUE(platform.trace().empty());
    // Six calls were made, but the key poll and the clock read are not port accesses. The count
    // goes on although nothing is recorded, which scripted keys depend on.
    EXPECT_EQ(platform.port_accesses(), 4u);
    platform.set_trace_limit(1);
    platform._inp(kStatus);
    platform._kbhit();
    // The new limit of 1 has room for the status read and none for the poll after it. Nothing from
    // the time of limit 0 turns up late.
    const std::vector<trace::Event> expected{{trace::Kind::In8, kStatus, ata::kStatusNoBits}};
    EXPECT_EQ(platform.trace(), expected);
}

// Console text is joined exactly as written, while a diagnostic gets the program's name in front.
// Keeping them apart lets tests compare the console with a whole transcript.
TEST(SimConsole, CollectsTextAndDiagnosticsApart) {
    SimPlatform platform;
    platform.write("Old ");
    platform.write("F/W\n");
    platform.diagnostic("note\n");
    EXPECT_EQ(platform.console(), "Old F/W\n");
    EXPECT_EQ(platform.diagnostics(), "romburn-sim: note\n");
}

// ---- the bound on the host's calls

// Every kind of call counts: a wait may spin on port reads, key polls or
// clock reads alone.
TEST(SimCallBound, TheCallPastTheBoundEndsTheRunWhateverItsKind) {
    using Call = void (*)(SimPlatform&);
    const std::vector<std::pair<const char*, Call>> calls{
        {"in8", [](SimPlatform& p) { p._inp(kStatus); }},
        {"out8", [](SimPlatform& p) { p._outp(kDriveHead, ata::kSelectMaster); }},
        {"in16", [](SimPlatform& p) { p._inpw(kData); }},
        {"out16", [](SimPlatform& p) { p._outpw(kData, 0); }},
        {"kbhit", [](SimPlatform& p) { p._kbhit(); }},
        {"time", [](SimPlatform& p) { p.time(); }},
    };
    // Each kind gets a platform of its own, so its count starts at 0 and no other kind adds to it.
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        SimSetup setup;
        setup.call_bound = 3;
        SimPlatform platform(std::move(setup));
        // The bound is the number of calls still answered: three pass, the fourth throws.
        for (int k = 0; k < 3; ++k) call(platform);
        try {
            call(platform);
            ADD_FAILURE() << "the fourth call was answered";
        } catch (const sim::CallBoundPassed& passed) {
            // No program runs here, so the message has no step to name and says the run had not
            // reached its first.
            EXPECT_STREQ(passed.what(),
                         "the simulated PC answered 3 calls (port accesses, key polls, clock reads) and the host "
                         "still goes on, before the run's first step");
        }
    }
}

// A drive whose BSY never clears after the flash-write packet holds the busy
// wait, which only a key ends: with no key the run ends at the default bound,
// named by the step it spun in, instead of spinning on.
TEST(SimCallBound, AWaitThatNeverEndsFailsAtTheDefaultBoundInItsStep) {
    ImageDir dir;
    // Image and drive ROM differ in version and in the last build argument, so the update has
    // something new to write.
    dir.write(kImageName,
              tools::build_image(image::kImage64K, image::Layout::Standard, fields_for(image::kImage64K, "2.00"), 3));
    const auto rom =
        tools::build_image(image::kImage64K, image::Layout::Standard, fields_for(image::kImage64K, "1.00"), 4);
    SimPlatform platform(drive_setup(rom, image::Layout::Standard, sim::Fault::BusyAfterPacket));
    // The run goes on up to the default bound, and a trace of that many calls would only take up
    // memory.
    platform.set_trace_limit(0);
    auto program = program_for(platform);
    try {
        program->update();
        ADD_FAILURE() << "the run ended";
    } catch (const sim::CallBoundPassed& passed) {
        // The number comes from the constant, so the test holds if the default bound changes. The
        // closing words tie the failure to the flash-write step; a run stuck in another wait would
        // not match.
        EXPECT_EQ(passed.what(), "the simulated PC answered " + std::to_string(sim::kDefaultCallBound) +
                                     " calls (port accesses, key polls, clock reads) and the host still goes on, "
                                     "waiting for the drive to take the flash-write command and ask for the image");
    }
}

}  // namespace
}  // namespace romburn::test
