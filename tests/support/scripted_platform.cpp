/*
 * Answers a program's port reads, key polls and clock readings from values a test has set, and
 * appends each of them, with the port writes, to one trace. Both read widths go through
 * next_read(), which checks the limit, counts the access, then asks the hook and after it the
 * port's queue. The same access count decides when the key becomes pending.
 */
#include "support/scripted_platform.h"

#include <cstdio>
#include <stdexcept>

namespace romburn::trace {

void PrintTo(const Event& access, std::ostream* os) { *os << test::describe(access); }

}  // namespace romburn::trace

namespace romburn::test {

std::string describe(const trace::Event& access) {
    // Indexed by the numeric value of the kind, so the order here must follow trace::Kind. A byte
    // 0x50 read from port 0x177 prints as "in8(0x177, 0x50)".
    static const char* const kNames[] = {"in8", "out8", "in16", "out16", "kbhit", "time"};
    char text[64];
    std::snprintf(text, sizeof text, "%s(0x%03X, 0x%02X)", kNames[static_cast<int>(access.kind)], access.port,
                  static_cast<unsigned>(access.value));
    return text;
}

std::string describe(const std::vector<trace::Event>& accesses) {
    std::string text;
    for (const auto& access : accesses) text += describe(access) + "\n";
    return text;
}

std::vector<trace::Event> port_accesses(const std::vector<trace::Event>& trace) {
    std::vector<trace::Event> only;
    for (const auto& access : trace) {
        if (trace::is_port_access(access.kind)) only.push_back(access);
    }
    return only;
}

void ScriptedPlatform::guard() const {
    if (trace.size() > access_limit) throw std::runtime_error("the program never stopped polling");
}

void ScriptedPlatform::script(std::uint16_t port, std::vector<std::uint16_t> values) {
    auto& queue = reads_[port];
    // New values go behind what is left, including a last value that is being repeated: with 0x50
    // repeating, adding 0x58 gives 0x50 once more, then 0x58.
    queue.insert(queue.end(), values.begin(), values.end());
}

std::uint16_t ScriptedPlatform::next_read(std::uint16_t port) {
    guard();
    ++port_accesses_;
    std::uint16_t value = 0;
    // An answer from the hook leaves the queue untouched. When the hook returns false, whatever it
    // put in value is dropped.
    if (on_read && on_read(port, value)) return value;
    auto found = reads_.find(port);
    if (found == reads_.end() || found->second.empty()) return 0;
    value = found->second.front();
    // The last entry stays in place so that it repeats: {0x80, 0x50} reads as 0x80, 0x50, 0x50. A
    // port with no script reads 0.
    if (found->second.size() > 1) found->second.pop_front();
    return value;
}

std::uint8_t ScriptedPlatform::_inp(std::uint16_t port) {
    // An 8-bit read uses up a whole queue entry and keeps its low byte.
    const auto value = static_cast<std::uint8_t>(next_read(port));
    trace.push_back(in8(port, value));
    return value;
}

void ScriptedPlatform::_outp(std::uint16_t port, std::uint8_t value) {
    ++port_accesses_;
    trace.push_back(out8(port, value));
}

std::uint16_t ScriptedPlatform::_inpw(std::uint16_t port) {
    const std::uint16_t value = next_read(port);
    trace.push_back(in16(port, value));
    return value;
}

void ScriptedPlatform::_outpw(std::uint16_t port, std::uint16_t value) {
    ++port_accesses_;
    trace.push_back(out16(port, value));
}

bool ScriptedPlatform::_kbhit() {
    guard();
    // Key polls do not add to port_accesses_, so polling alone cannot bring the key closer.
    const bool pending = port_accesses_ >= key_after_;
    trace.push_back({trace::Kind::KbHit, 0, pending ? 1u : 0u});
    return pending;
}

std::uint32_t ScriptedPlatform::time() {
    guard();
    if (!clock.empty()) {
        last_time_ = clock.front();
        // With clock {100, 101} and clock_step 5 the readings are 100, 101, 106, 111. The last
        // entry is kept and advanced in place.
        if (clock.size() > 1) {
            clock.pop_front();
        } else if (clock_step != 0) {
            clock.front() += clock_step;
        }
    }
    trace.push_back({trace::Kind::Time, 0, last_time_});
    return last_time_;
}

std::size_t ScriptedPlatform::count(trace::Kind kind) const {
    std::size_t n = 0;
    for (const auto& access : trace) n += access.kind == kind ? 1 : 0;
    return n;
}

}  // namespace romburn::test
