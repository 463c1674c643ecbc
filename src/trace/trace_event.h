// One event of a run at register level: a port access, a key poll or a
// clock reading, as the trace records it and the replay answers it.
#pragma once

#include <cstdint>

namespace romburn::trace {

enum class Kind : std::uint8_t { In8, Out8, In16, Out16, KbHit, Time };

struct Event {
    Kind kind;
    std::uint16_t port;   // 0 for KbHit and Time
    std::uint32_t value;  // byte or word moved; 0/1 for KbHit; whole seconds for Time

    constexpr bool operator==(const Event&) const = default;

    // The whole event in one word, for comparing poll passes quickly.
    constexpr std::uint64_t key() const {
        return (static_cast<std::uint64_t>(kind) << 48) | (static_cast<std::uint64_t>(port) << 32) | value;
    }
    static constexpr Event from_key(std::uint64_t key) {
        return Event{static_cast<Kind>((key >> 48) & 0xFF), static_cast<std::uint16_t>((key >> 32) & 0xFFFF),
                     static_cast<std::uint32_t>(key & 0xFFFF'FFFF)};
    }
};

constexpr bool is_port_access(Kind kind) { return kind != Kind::KbHit && kind != Kind::Time; }
constexpr bool is_write(Kind kind) { return kind == Kind::Out8 || kind == Kind::Out16; }
// Data-register transfers (packet words, image words, reply words) are never
// folded into a repeat: one line each, whatever their values.
constexpr bool is_word_transfer(Kind kind) { return kind == Kind::In16 || kind == Kind::Out16; }

}  // namespace romburn::trace
