#include "driver/command_selection.h"

#include <cstdio>
#include <memory>

#include "device/ata.h"
#include "driver/romburn.h"
#include "platform/no_ports_platform.h"

namespace romburn {
namespace {

// The command-line step touches no port; it only says things.
class SayingPlatform final : public NoPortsPlatform {
public:
    bool _kbhit() override { return false; }
    std::uint32_t time() override { return 0; }
    void write(std::string_view text) override { said.append(text); }
    void diagnostic(std::string_view text) override { said.append(text); }

    std::string said;

private:
    std::string port_fault(const char* /*access*/, std::uint16_t port) const override {
        char line[80];
        std::snprintf(line, sizeof line, "internal error: port 0x%03X reached while reading a command line\n",
                      unsigned{port});
        return line;
    }
};

constexpr std::size_t kPrimaryMaster = 0;
constexpr std::size_t kSecondaryMaster = 2;
constexpr std::size_t kSlaveStep = 1;

}  // namespace

CommandSelection select_from_command_line(const std::vector<std::string>& arguments) {
    SayingPlatform text;
    NoRunObserver unwatched;
    // The run state is large (two 64 KB buffers): on the heap.
    auto prog = std::make_unique<Romburn>(text, unwatched);
    std::vector<const char*> argv{"romburn"};
    for (const std::string& word : arguments) argv.push_back(word.c_str());
    CommandSelection selection;
    selection.updates = !prog->command_line(static_cast<int>(argv.size()), argv.data()).has_value();
    selection.said = text.said;
    if (!selection.updates) return selection;
    selection.image = prog->inputName.data();
    selection.option = prog->drv_parameter.data();
    const bool primary = prog->data_reg == ata::kPrimary.base;
    const bool slave = prog->m_s_drv == 'S';
    selection.position = (primary ? kPrimaryMaster : kSecondaryMaster) + (slave ? kSlaveStep : 0);
    selection.layout = prog->drv_kind == 'N' ? image::Layout::N : image::Layout::Standard;
    return selection;
}

}  // namespace romburn
