// The base of every decorator (the trace, the fuzz guards): each operation
// goes on to the inner platform unchanged. A decorator overrides only what it
// adds to, and calls the base for the access itself; an operation added to
// the seam reaches every decorator here, so none can drop it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace romburn {

class ForwardingPlatform : public Platform {
public:
    explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

    std::uint8_t _inp(std::uint16_t port) override { return inner_._inp(port); }
    void _outp(std::uint16_t port, std::uint8_t value) override { inner_._outp(port, value); }
    std::uint16_t _inpw(std::uint16_t port) override { return inner_._inpw(port); }
    void _outpw(std::uint16_t port, std::uint16_t value) override { inner_._outpw(port, value); }
    bool _kbhit() override { return inner_._kbhit(); }
    std::uint32_t time() override { return inner_.time(); }
    void write(std::string_view text) override { inner_.write(text); }
    void diagnostic(std::string_view text) override { inner_.diagnostic(text); }

protected:
    Platform& inner() { return inner_; }

private:
    Platform& inner_;
};

}  // namespace romburn
