// What the fuzz targets share: an invariant that aborts the process when it
// breaks (libFuzzer then keeps the input), a reader that takes bytes from
// the front of the input, the exit statuses the program may end with, and a
// platform decorator that counts every step and stops any port access
// outside the selected channel, and a temporary file of one run.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "device/ata.h"
#include "platform/forwarding_platform.h"

namespace romburn::fuzz {

inline void require(bool holds, const char* invariant) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

// Every status a run may end with: 0, 0x40, 0x41, 0x51, 0xFF, 0xEE.
inline bool is_exit_status(int status) {
    return status == 0 || status == 0x40 || status == 0x41 || status == 0x51 || status == 0xFF || status == 0xEE;
}

// Takes bytes from the front of the fuzz input; past its end every read is 0.
class InputReader {
public:
    explicit InputReader(std::span<const std::uint8_t> data) : data_(data) {}
    bool empty() const { return at_ >= data_.size(); }
    std::size_t consumed() const { return at_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    std::uint32_t little_endian(int bytes) {
        std::uint32_t value = 0;
        for (int k = 0; k < bytes; ++k) value |= static_cast<std::uint32_t>(byte()) << (8 * k);
        return value;
    }
    std::span<const std::uint8_t> rest() const {
        return empty() ? std::span<const std::uint8_t>{} : data_.subspan(at_);
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

// What the call past a ChannelGuard's bound does: break the invariant (a
// run that does not end is a fault), or throw StepBound (an input that may
// hold a machine the run never ends on, stopped there).
enum class AtBound { Abort, Throw };
struct StepBound {};

// Forwards every call to another platform. Each port access must belong to
// `channel`; more than `max_steps` calls in all is a run that does not end.
class ChannelGuard final : public ForwardingPlatform {
public:
    ChannelGuard(Platform& inner, const ata::Channel& channel, std::size_t max_steps, AtBound at_bound = AtBound::Abort)
        : ForwardingPlatform(inner), channel_(channel), max_steps_(max_steps), at_bound_(at_bound) {}

    std::uint8_t _inp(std::uint16_t port) override {
        access(port);
        return ForwardingPlatform::_inp(port);
    }
    void _outp(std::uint16_t port, std::uint8_t value) override {
        access(port);
        ForwardingPlatform::_outp(port, value);
    }
    std::uint16_t _inpw(std::uint16_t port) override {
        access(port);
        require(port == channel_.port(ata::kOffsetData), "a 16-bit access goes to the Data register only");
        return ForwardingPlatform::_inpw(port);
    }
    void _outpw(std::uint16_t port, std::uint16_t value) override {
        access(port);
        require(port == channel_.port(ata::kOffsetData), "a 16-bit access goes to the Data register only");
        ForwardingPlatform::_outpw(port, value);
    }
    bool _kbhit() override {
        count_call();
        return ForwardingPlatform::_kbhit();
    }
    std::uint32_t time() override {
        count_call();
        return ForwardingPlatform::time();
    }

    std::size_t steps() const { return steps_; }

private:
    void count_call() {
        if (++steps_ <= max_steps_) return;
        if (at_bound_ == AtBound::Throw) throw StepBound{};
        require(false, "the run ends within its bound of steps");
    }
    void access(std::uint16_t port) {
        count_call();
        require(channel_.owns(port), "no port outside the selected channel");
    }

    ata::Channel channel_;
    std::size_t max_steps_;
    AtBound at_bound_;
    std::size_t steps_ = 0;
};

// A file for one run (the image, a trace), under a name the program takes
// as an image (at most 12 characters: "/tmp/r" and six more), removed again
// at the end of the run.
class TempImage {
public:
    explicit TempImage(std::span<const std::uint8_t> bytes) {
        const int fd = ::mkstemp(name_);
        require(fd >= 0, "a temporary image file can be made");
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            require(n > 0, "the temporary image file takes its bytes");
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~TempImage() { ::unlink(name_); }
    TempImage(const TempImage&) = delete;
    TempImage& operator=(const TempImage&) = delete;

    const char* name() const { return name_; }
    // Removes the file before the run: the image the program cannot open.
    void remove() const { ::unlink(name_); }

private:
    char name_[13] = "/tmp/rXXXXXX";
};

}  // namespace romburn::fuzz
