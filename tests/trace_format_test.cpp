// The text of each kind of trace line: every register of both channels by
// direction, the decoded bits and command names, key polls, clock readings,
// repeat lines and quoted console text; the fast path the writer takes for a
// register it has seen before writes the very same lines.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/ata.h"
#include "support/run_helpers.h"
#include "trace/trace_format.h"
#include "trace/trace_writer.h"

namespace romburn::test {
namespace {

using trace::Event;
using trace::Kind;

// Writes events through a TraceWriter into a file and gives back the text.
std::string written(const std::vector<Event>& events) {
    // A writable array, since mkstemp puts the chosen name in place of the X's; the same array
    // then serves to open and unlink the file.
    char name[] = "/tmp/romburn-trace-format-XXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    {
        trace::TraceWriter writer(fd);
        for (const Event& event : events) writer.event(event);
        // The text is read back only after finish, which must report no error; otherwise lines
        // could be missing from the comparison.
        EXPECT_EQ(writer.finish(), std::nullopt);
    }
    std::ifstream file(name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    ::unlink(name);
    return text.str();
}

std::string formatted(const Event& event) {
    // The line is taken by the length format_event returns, so nothing here relies on a
    // terminating zero in the buffer.
    char line[trace::kMaxEventLine];
    return std::string(line, trace::format_event(event, line));
}

// One event and its expected line, written without the line break: the test adds the break where
// the formatter or the writer gives one.
struct LineCase {
    const char* name;
    Event event;
    const char* line;
};
using test::PrintTo;

class TraceLine : public ::testing::TestWithParam<LineCase> {};

// Checks three routes to the same text: format_event and the writer end the line with a break,
// event_text leaves it off.
TEST_P(TraceLine, IsExactlyThisText) {
    const LineCase& c = GetParam();
    EXPECT_EQ(formatted(c.event), std::string(c.line) + "\n");
    EXPECT_EQ(trace::event_text(c.event), c.line);
    // As the writer writes it, alone in its file.
    EXPECT_EQ(written({c.event}), std::string(c.line) + "\n");
}

// Status bits are named from the highest down: 0x51 is 0x40 + 0x10 + 0x01, so DRDY DSC ERR. Bits
// without a name are passed over: 0x0a to Device Control gives only nIEN. Direction matters too:
// 0x03 read from Interrupt Reason names IO and CoD, the same value written names none. Ports have
// at least three hex digits (0x080), and a port of neither channel gets "-", as 0x178 does, one
// past the Status register at 0x177.
INSTANTIATE_TEST_SUITE_P(
    EveryRegister, TraceLine,
    ::testing::Values(
        LineCase{"DataWordIn", {Kind::In16, 0x170, 0x8005}, "in16 0x170 0x8005 Data"},
        LineCase{"DataWordOutPrimary", {Kind::Out16, 0x1F0, 0x00C7}, "out16 0x1f0 0x00c7 Data"},
        LineCase{"DataByteIn", {Kind::In8, 0x170, 0xFF}, "in8 0x170 0xff Data"},
        LineCase{"ErrorRead", {Kind::In8, 0x171, 0x50}, "in8 0x171 0x50 Error"},
        LineCase{"FeaturesWritten", {Kind::Out8, 0x1F1, 0x00}, "out8 0x1f1 0x00 Features"},
        LineCase{"InterruptReasonDataIn", {Kind::In8, 0x172, 0x02}, "in8 0x172 0x02 Interrupt Reason IO"},
        LineCase{"InterruptReasonStatus", {Kind::In8, 0x1F2, 0x03}, "in8 0x1f2 0x03 Interrupt Reason IO CoD"},
        LineCase{"InterruptReasonRelease", {Kind::In8, 0x172, 0x07}, "in8 0x172 0x07 Interrupt Reason REL IO CoD"},
        LineCase{"InterruptReasonWritten", {Kind::Out8, 0x172, 0x03}, "out8 0x172 0x03 Interrupt Reason"},
        LineCase{"SectorNumber", {Kind::In8, 0x173, 0x01}, "in8 0x173 0x01 Sector Number"},
        LineCase{"ByteCountLowRead", {Kind::In8, 0x174, 0x14}, "in8 0x174 0x14 Byte Count Low"},
        LineCase{"ByteCountHighWritten", {Kind::Out8, 0x1F5, 0xEB}, "out8 0x1f5 0xeb Byte Count High"},
        LineCase{"DriveSelectSlave", {Kind::Out8, 0x176, 0xB0}, "out8 0x176 0xb0 Drive Select"},
        LineCase{"DriveSelectRead", {Kind::In8, 0x1F6, 0xA0}, "in8 0x1f6 0xa0 Drive Select"},
        LineCase{"StatusNoBits", {Kind::In8, 0x177, 0x00}, "in8 0x177 0x00 Status"},
        LineCase{"StatusBusy", {Kind::In8, 0x177, 0x80}, "in8 0x177 0x80 Status BSY"},
        LineCase{"StatusFailedWrite", {Kind::In8, 0x177, 0x51}, "in8 0x177 0x51 Status DRDY DSC ERR"},
        LineCase{"StatusEveryBit", {Kind::In8, 0x1F7, 0xFF}, "in8 0x1f7 0xff Status BSY DRDY DF DSC DRQ CORR IDX ERR"},
        LineCase{"CommandPacket", {Kind::Out8, 0x177, 0xA0}, "out8 0x177 0xa0 Command PACKET"},
        LineCase{"CommandDeviceReset", {Kind::Out8, 0x1F7, 0x08}, "out8 0x1f7 0x08 Command DEVICE RESET"},
        LineCase{"CommandOther", {Kind::Out8, 0x177, 0xEC}, "out8 0x177 0xec Command"},
        LineCase{"AlternateStatus", {Kind::In8, 0x3F6, 0x58}, "in8 0x3f6 0x58 Alternate Status DRDY DSC DRQ"},
        LineCase{"DeviceControlMask", {Kind::Out8, 0x376, 0x0A}, "out8 0x376 0x0a Device Control nIEN"},
        LineCase{"DeviceControlReset", {Kind::Out8, 0x3F6, 0x0E}, "out8 0x3f6 0x0e Device Control SRST nIEN"},
        LineCase{"PortOfNoChannel", {Kind::In8, 0x80, 0xFF}, "in8 0x080 0xff -"},
        LineCase{"FourDigitPort", {Kind::Out16, 0xC000, 0x0001}, "out16 0xc000 0x0001 -"},
        LineCase{"RegisterBetweenTheChannels", {Kind::In8, 0x178, 0x7F}, "in8 0x178 0x7f -"},
        LineCase{"NoKeyWaiting", {Kind::KbHit, 0, 0}, "kbhit 0"},
        LineCase{"KeyWaiting", {Kind::KbHit, 0, 1}, "kbhit 1"}, LineCase{"ClockAtZero", {Kind::Time, 0, 0}, "time 0"},
        LineCase{"ClockReading", {Kind::Time, 0, 1593835520}, "time 1593835520"},
        LineCase{"ClockAtItsLast", {Kind::Time, 0, 0xFFFF'FFFF}, "time 4294967295"}),
    CaseName());

// The second count is the largest 64-bit value, 20 digits long, which must come out whole and fit
// a buffer of kMaxEventLine.
TEST(TraceLine, RepeatLineGivesCountThenLines) {
    char line[trace::kMaxEventLine];
    EXPECT_EQ(std::string(line, trace::format_repeat(4711, 3, line)), "repeat 4711 3\n");
    EXPECT_EQ(std::string(line, trace::format_repeat(18446744073709551615ull, 8, line)),
              "repeat 18446744073709551615 8\n");
}

// The writer formats a register it has seen before from a template of its
// line; for every port of both channels, both directions and every value
// the result is the line the general formatting gives.
TEST(TraceLine, RegisterSeenBeforeIsWrittenAsTheGeneralFormatWritesIt) {
    // The command block of each channel and its control port, which lies apart from the block and
    // so is added by itself.
    std::vector<std::uint16_t> ports;
    for (const ata::Channel& channel : {ata::kPrimary, ata::kSecondary}) {
        for (std::uint16_t offset = 0; offset < ata::kCommandBlockPorts; ++offset)
            ports.push_back(channel.port(offset));
        ports.push_back(channel.control);
    }
    std::vector<Event> events;
    std::string expected;
    // Keeps the events and the expected text in step: each event is formatted on its own by
    // format_event, the result the writer's output has to equal.
    auto add = [&](Event event) {
        events.push_back(event);
        expected += formatted(event);
    };
    for (const std::uint16_t port : ports) {
        // Both directions are mixed for each value, since the same port can have another name or
        // other decoded bits when written: 0x177 is Status when read and Command when written.
        for (std::uint32_t value = 0; value <= 0xFF; ++value) {
            add({Kind::In8, port, value});
            add({Kind::Out8, port, value});
        }
    }
    // Every word through both Data ports, and a few through other ports.
    for (const ata::Channel& channel : {ata::kPrimary, ata::kSecondary}) {
        for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
            add({Kind::In16, channel.base, word});
            // XOR with a constant maps the 65536 words one to one, so each word is also written
            // once, but never next to the read of the same word: word 0x0000 is read while 0xa5a5
            // is written.
            add({Kind::Out16, channel.base, word ^ 0xA5A5});
        }
    }
    // Word writes to each port of the list, the byte registers included, so a line kept for a
    // port's byte accesses must not be used for its word accesses.
    for (const std::uint16_t port : ports) add({Kind::Out16, port, 0x1234});
    // Each event differs from the eight before it, so nothing is folded.
    EXPECT_EQ(written(events), expected);
}

// The text is a std::string because a case may hold a zero byte; `quoted` includes the surrounding
// quotation marks.
struct QuoteCase {
    const char* name;
    std::string text;
    const char* quoted;
};

class ConsoleTextQuoted : public ::testing::TestWithParam<QuoteCase> {};

// append_quoted must add to what the string already holds, so the prefix has to survive. The
// second check looks for raw line breaks, returns and escape bytes, which would split a comment
// line or act on a terminal.
TEST_P(ConsoleTextQuoted, FitsOnOneLine) {
    std::string out = "console ";
    trace::append_quoted(out, GetParam().text);
    EXPECT_EQ(out, std::string("console ") + GetParam().quoted);
    EXPECT_EQ(out.find_first_of("\n\r\x1b"), std::string::npos);
}

// Line break, return and tab have short escapes; other control bytes, delete and 0xff become \x
// and two hex digits. The case with a zero byte gives its length of 3, as the text would otherwise
// end at that zero.
INSTANTIATE_TEST_SUITE_P(Texts, ConsoleTextQuoted,
                         ::testing::Values(QuoteCase{"Plain", "Old ", "\"Old \""},
                                           QuoteCase{"LineBreak", "Calculating!\n", "\"Calculating!\\n\""},
                                           QuoteCase{"CursorPosition", "\x1b[3;1H", "\"\\x1b[3;1H\""},
                                           QuoteCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                                           QuoteCase{"ReturnAndTab", "\r\t", "\"\\r\\t\""},
                                           QuoteCase{"ZeroDeleteAndHighBytes", std::string("\0\x7f\xff", 3),
                                                     "\"\\x00\\x7f\\xff\""},
                                           QuoteCase{"Empty", "", "\"\""}),
                         CaseName());

// Callers can add up lengths before quoting only if both functions agree on each of the 256 byte
// values.
TEST(ConsoleTextQuoted, LengthOfEveryByteOnceQuotedIsWhatTheQuotingWrites) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        std::string quoted;
        trace::append_quoted(quoted, std::string_view(&c, 1));
        // quoted_length leaves out the two quotation marks, hence the 2: an escape byte counts 4
        // for \x1b and is written as 6 characters.
        EXPECT_EQ(trace::quoted_length(c) + 2, quoted.size()) << byte;
    }
}

}  // namespace
}  // namespace romburn::test
