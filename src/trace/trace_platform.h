// A Platform that forwards every call to another one and records it in a
// trace: each port access, key poll and clock reading as an event line, the
// console text and the notes as comment lines. The steps of the protocol
// that the traffic shows are marked by comments before their first word:
// the packet command that goes out ("# inquiry", "# request sense",
// "# flash write") and each 4096-byte block of the image ("# data out
// block 3", counted from 1).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/forwarding_platform.h"
#include "trace/trace_writer.h"

namespace romburn::trace {

class TracePlatform final : public ForwardingPlatform {
public:
    TracePlatform(Platform& inner, TraceWriter& writer) : ForwardingPlatform(inner), writer_(writer) {}

    std::uint8_t _inp(std::uint16_t port) override;
    void _outp(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t _inpw(std::uint16_t port) override;
    void _outpw(std::uint16_t port, std::uint16_t value) override;
    bool _kbhit() override;
    std::uint32_t time() override;
    void write(std::string_view text) override;
    void diagnostic(std::string_view text) override;

private:
    // Console text as comment lines: one per line of text, long lines cut
    // into pieces.
    void comment_text(std::string_view label, std::string_view text);
    void mark_command(std::uint16_t port, std::uint8_t value);
    void mark_data_word(std::uint16_t port, std::uint16_t value);

    TraceWriter& writer_;

    // The packet command in progress: its channel's Data port, the packet
    // words still to come, and the image words sent after a flash write.
    std::uint16_t packet_data_port_ = 0;
    std::uint8_t packet_words_left_ = 0;
    std::uint8_t opcode_ = 0;
    bool data_out_ = false;
    std::uint32_t data_out_words_ = 0;
};

}  // namespace romburn::trace
