/*
 * Passes port, keyboard, clock and text calls on to the wrapped platform and hands each to the
 * trace writer. Port writes also go through mark_command or mark_data_word, which together follow
 * one packet command at a time. A PACKET command arms them, the first data word names the step,
 * and the words after a flash write packet are counted as image blocks.
 */
#include "trace/trace_platform.h"

#include <cstdio>
#include <string>

#include "device/ata.h"
#include "trace/trace_format.h"

namespace romburn::trace {
namespace {

constexpr std::uint8_t kPacketWords = 6;
constexpr std::uint32_t kWordsPerBlock = ata::kFlashBlockBytes / 2;
// Quoted console text in one comment line, at most (and one escape more).
constexpr std::size_t kQuotedPiece = TraceWriter::kMaxCommentLine - 32;

// The channel whose Command port this is, or null.
const ata::Channel* command_channel(std::uint16_t port) {
    for (const ata::Channel* channel : {&ata::kPrimary, &ata::kSecondary}) {
        // Only this register counts: a write to another port of the channel leaves the packet
        // state as it is.
        if (port == channel->port(ata::kOffsetStatusCommand)) return channel;
    }
    return nullptr;
}

std::string packet_step(std::uint8_t opcode) {
    switch (opcode) {
    case ata::kOpInquiry:
        return "inquiry";
    case ata::kOpRequestSense:
        return "request sense";
    case ata::kOpFlashWrite:
        return "flash write";
    // An opcode without a name still gets its mark: 28h gives "packet 28h".
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "packet %02Xh", opcode);
        return text;
    }
    }
}

}  // namespace

std::uint8_t TracePlatform::_inp(std::uint16_t port) {
    const std::uint8_t value = ForwardingPlatform::_inp(port);
    // Inputs are recorded after the call, as their value is not known before it.
    writer_.event({Kind::In8, port, value});
    return value;
}

void TracePlatform::_outp(std::uint16_t port, std::uint8_t value) {
    mark_command(port, value);
    // Recorded before the port is touched, so a signal that ends the process inside the forwarded
    // call still finds this write in the trace.
    writer_.event({Kind::Out8, port, value});
    ForwardingPlatform::_outp(port, value);
}

std::uint16_t TracePlatform::_inpw(std::uint16_t port) {
    const std::uint16_t value = ForwardingPlatform::_inpw(port);
    writer_.event({Kind::In16, port, value});
    return value;
}

void TracePlatform::_outpw(std::uint16_t port, std::uint16_t value) {
    // Must come before the event, or the step comment would stand below its own word.
    mark_data_word(port, value);
    writer_.event({Kind::Out16, port, value});
    ForwardingPlatform::_outpw(port, value);
}

bool TracePlatform::_kbhit() {
    const bool hit = ForwardingPlatform::_kbhit();
    writer_.event({Kind::KbHit, 0, hit ? 1u : 0u});
    return hit;
}

std::uint32_t TracePlatform::time() {
    const std::uint32_t seconds = ForwardingPlatform::time();
    writer_.event({Kind::Time, 0, seconds});
    return seconds;
}

void TracePlatform::write(std::string_view text) {
    comment_text("console ", text);
    ForwardingPlatform::write(text);
}

void TracePlatform::diagnostic(std::string_view text) {
    comment_text("note ", text);
    ForwardingPlatform::diagnostic(text);
}

void TracePlatform::comment_text(std::string_view label, std::string_view text) {
    while (!text.empty()) {
        // One line of the text, or as much of it as fits a comment line.
        std::size_t taken = 0;
        std::size_t quoted = 0;
        // Room is checked before a byte is added, so each round takes at least one byte and the
        // outer loop ends. The line break stays with its piece: "ab\ncd" is taken as 3 bytes, then
        // 2.
        while (taken < text.size() && quoted < kQuotedPiece) {
            quoted += quoted_length(text[taken]);
            if (text[taken++] == '\n') break;
        }
        std::string line(label);
        append_quoted(line, text.substr(0, taken));
        writer_.comment(line);
        text.remove_prefix(taken);
    }
}

// A PACKET command: its six words follow on the channel's Data port. Any
// other command ends the packet and the image transfer.
void TracePlatform::mark_command(std::uint16_t port, std::uint8_t value) {
    const ata::Channel* channel = command_channel(port);
    if (channel == nullptr) return;
    // Cleared for a new PACKET too, so that its own words are not counted as image data.
    data_out_ = false;
    packet_words_left_ = value == ata::kCmdPacket ? kPacketWords : 0;
    packet_data_port_ = channel->port(ata::kOffsetData);
}

void TracePlatform::mark_data_word(std::uint16_t port, std::uint16_t value) {
    if (port != packet_data_port_) return;
    if (packet_words_left_ > 0) {
        if (packet_words_left_ == kPacketWords) {
            opcode_ = static_cast<std::uint8_t>(value & 0xFF);  // packet byte 0, the low half of word 0
            writer_.comment(packet_step(opcode_));
        }
        // The last packet word only arms the transfer; counting starts with the word after it.
        if (--packet_words_left_ == 0 && opcode_ == ata::kOpFlashWrite) {
            data_out_ = true;
            data_out_words_ = 0;
        }
        return;
    }
    if (!data_out_) return;
    // Tested before the count goes up: with 2048 words to a block, counts 0 and 2048 announce
    // blocks 1 and 2.
    if (data_out_words_ % kWordsPerBlock == 0) {
        writer_.comment("data out block " + std::to_string(data_out_words_ / kWordsPerBlock + 1));
    }
    ++data_out_words_;
}

}  // namespace romburn::trace
