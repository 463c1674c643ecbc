/*
 * Turns an event or a repeat into the bytes of its trace line. The put helpers form a chain: each
 * takes the position to write at and returns the one behind its last byte, with no terminator and
 * no check of the room left, so the buffer must be big enough from the start. put_event gets a
 * name and a decoding from register_of, and put_decoded adds the words. make_template lays out the
 * same line with zeros as the value, so the two layouts must change together.
 */
#include "trace/trace_format.h"

#include <array>
#include <cstring>

#include "device/ata.h"

namespace romburn::trace {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Status bits beyond the ones the updater tests, named as ATA names them.
constexpr std::uint8_t kStatusDf = 0x20;    // device fault
constexpr std::uint8_t kStatusCorr = 0x04;  // corrected data
constexpr std::uint8_t kStatusIdx = 0x02;   // index
// Interrupt Reason bit 2: the device released the bus (overlap).
constexpr std::uint8_t kReasonRel = 0x04;

struct BitName {
    std::uint8_t bit;
    std::string_view name;
};

// The order here is the order of the words in the line, highest bit first: 0x50 reads DRDY DSC.
constexpr std::array kStatusBits{
    BitName{ata::kStatusBsy, "BSY"}, BitName{ata::kStatusDrdy, "DRDY"}, BitName{kStatusDf, "DF"},
    BitName{ata::kStatusDsc, "DSC"}, BitName{ata::kStatusDrq, "DRQ"},   BitName{kStatusCorr, "CORR"},
    BitName{kStatusIdx, "IDX"},      BitName{ata::kStatusErr, "ERR"},
};
constexpr std::array kReasonBits{BitName{kReasonRel, "REL"}, BitName{ata::kReasonIo, "IO"},
                                 BitName{ata::kReasonCod, "CoD"}};
constexpr std::array kControlBits{BitName{ata::kControlSrst, "SRST"}, BitName{ata::kControlNien, "nIEN"}};

// What a register access means, beyond its name.
enum class Decoding { None, StatusBits, ReasonBits, CommandName, ControlBits };

struct Register {
    std::string_view name;
    Decoding decoding;
};

// By offset from the channel base: the register read, the register written.
constexpr std::array<Register, ata::kCommandBlockPorts> kReadRegisters{{
    {"Data", Decoding::None},
    {"Error", Decoding::None},
    {"Interrupt Reason", Decoding::ReasonBits},
    {"Sector Number", Decoding::None},
    {"Byte Count Low", Decoding::None},
    {"Byte Count High", Decoding::None},
    {"Drive Select", Decoding::None},
    {"Status", Decoding::StatusBits},
}};
// One offset can be two registers: offset 7 is Status when read and Command when written. A
// written Interrupt Reason is not decoded, so it can have a template where the read cannot.
constexpr std::array<Register, ata::kCommandBlockPorts> kWriteRegisters{{
    {"Data", Decoding::None},
    {"Features", Decoding::None},
    {"Interrupt Reason", Decoding::None},
    {"Sector Number", Decoding::None},
    {"Byte Count Low", Decoding::None},
    {"Byte Count High", Decoding::None},
    {"Drive Select", Decoding::None},
    {"Command", Decoding::CommandName},
}};
constexpr Register kAlternateStatus{"Alternate Status", Decoding::StatusBits};
constexpr Register kDeviceControl{"Device Control", Decoding::ControlBits};
constexpr Register kNoRegister{"-", Decoding::None};

// With a channel base of 0x170, port 0x177 is offset 7: Status for a read, Command for a write.
// The offset indexes the tables unchecked, so in_command_block must accept no port beyond
// kCommandBlockPorts.
constexpr Register register_of(Kind kind, std::uint16_t port) {
    const bool write = is_write(kind);
    for (const ata::Channel& channel : {ata::kPrimary, ata::kSecondary}) {
        if (port == channel.control) return write ? kDeviceControl : kAlternateStatus;
        if (channel.in_command_block(port)) {
            const auto offset = static_cast<std::size_t>(port - channel.base);
            return write ? kWriteRegisters[offset] : kReadRegisters[offset];
        }
    }
    return kNoRegister;
}

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// min_digits is a floor, not a width: with 3, 0x1f7 keeps three digits and 0x1234 gets four,
// because 0x1234 >> 12 is not zero. Stopping at 8 digits keeps the shift below 32, where it would
// be undefined.
char* put_hex(char* out, std::uint32_t value, int min_digits) {
    int digits = min_digits;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    *out++ = '0';
    *out++ = 'x';
    for (int k = digits - 1; k >= 0; --k) *out++ = kHexDigits[(value >> (4 * k)) & 0xF];
    return out;
}

// Digits come out lowest first, so they are gathered and copied backwards. The largest 64-bit
// value has 20 digits, and the do loop gives 0 its one digit.
char* put_decimal(char* out, std::uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

// The space goes before each word, so a value with no listed bit adds nothing.
template <std::size_t N>
char* put_bits(char* out, std::uint32_t value, const std::array<BitName, N>& bits) {
    for (const BitName& bit : bits) {
        if ((value & bit.bit) != 0) {
            *out++ = ' ';
            out = put(out, bit.name);
        }
    }
    return out;
}

char* put_decoded(char* out, Decoding decoding, std::uint32_t value) {
    switch (decoding) {
    case Decoding::StatusBits:
        return put_bits(out, value, kStatusBits);
    case Decoding::ReasonBits:
        return put_bits(out, value, kReasonBits);
    case Decoding::ControlBits:
        return put_bits(out, value, kControlBits);
    case Decoding::CommandName:
        if (value == ata::kCmdPacket) return put(out, " PACKET");
        if (value == ata::kCmdDeviceReset) return put(out, " DEVICE RESET");
        return out;
    case Decoding::None:
        return out;
    }
    return out;
}

char* put_event(char* out, const Event& event) {
    out = put(out, kind_name(event.kind));
    *out++ = ' ';
    switch (event.kind) {
    case Kind::KbHit:
        *out++ = event.value != 0 ? '1' : '0';
        return out;
    case Kind::Time:
        return put_decimal(out, event.value);
    case Kind::In8:
    case Kind::Out8:
    case Kind::In16:
    case Kind::Out16:
        break;
    }
    const bool word = event.kind == Kind::In16 || event.kind == Kind::Out16;
    const Register reg = register_of(event.kind, event.port);
    out = put_hex(out, event.port, 3);
    *out++ = ' ';
    // put_hex would widen a larger value; the mask holds the field to two or four digits.
    out = put_hex(out, event.value & (word ? 0xFFFFu : 0xFFu), word ? 4 : 2);
    *out++ = ' ';
    out = put(out, reg.name);
    return put_decoded(out, reg.decoding, event.value);
}

}  // namespace

// The trace reader spells out these same words, so a change here needs the same change there, or
// written traces no longer parse.
std::string_view kind_name(Kind kind) {
    switch (kind) {
    case Kind::In8:
        return "in8";
    case Kind::Out8:
        return "out8";
    case Kind::In16:
        return "in16";
    case Kind::Out16:
        return "out16";
    case Kind::KbHit:
        return "kbhit";
    case Kind::Time:
        return "time";
    }
    return "?";
}

std::string_view register_name(Kind kind, std::uint16_t port) { return register_of(kind, port).name; }

std::size_t format_event(const Event& event, char* out) {
    char* end = put_event(out, event);
    *end++ = '\n';
    return static_cast<std::size_t>(end - out);
}

// At its longest this is 7 + 20 + 1 + 10 + 1 = 39 bytes, inside kMaxEventLine.
std::size_t format_repeat(std::uint64_t count, std::uint32_t lines, char* out) {
    char* end = put(out, "repeat ");
    end = put_decimal(end, count);
    *end++ = ' ';
    end = put_decimal(end, lines);
    *end++ = '\n';
    return static_cast<std::size_t>(end - out);
}

// A decoded register is refused because its words change with the value; `line` is then left
// untouched. For in16 on 0x170 the text is "in16 0x170 0x0000 Data" and a line break, with
// value_at 13, digits 4 and length 23. A 16-bit write to Interrupt Reason takes 36 of the 48
// bytes, so a longer register name must be checked against kBytes.
bool make_template(Kind kind, std::uint16_t port, LineTemplate& line) {
    if (!is_port_access(kind)) return false;
    const Register reg = register_of(kind, port);
    if (reg.decoding != Decoding::None) return false;
    const bool word = kind == Kind::In16 || kind == Kind::Out16;
    char* out = line.text;
    out = put(out, kind_name(kind));
    *out++ = ' ';
    out = put_hex(out, port, 3);
    *out++ = ' ';
    *out++ = '0';
    *out++ = 'x';
    line.value_at = static_cast<std::uint8_t>(out - line.text);
    line.digits = word ? 4 : 2;
    for (int k = 0; k < line.digits; ++k) *out++ = '0';
    *out++ = ' ';
    out = put(out, reg.name);
    *out++ = '\n';
    line.length = static_cast<std::uint8_t>(out - line.text);
    return true;
}

std::string event_text(const Event& event) {
    char line[kMaxEventLine];
    return std::string(line, static_cast<std::size_t>(put_event(line, event) - line));
}

}  // namespace romburn::trace
