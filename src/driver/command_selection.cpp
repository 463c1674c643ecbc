#include "driver/command_selection.h"

#include <memory>

#include "device/ata.h"
#include "driver/romburn.h"
#include "no_ports/text_only_platform.h"

namespace romburn {
namespace {

constexpr std::size_t kPrimaryMaster = 0;
constexpr std::size_t kSecondaryMaster = 2;
constexpr std::size_t kSlaveStep = 1;

}  // namespace

CommandSelection select_from_command_line(const std::vector<std::string>& arguments) {
    // The command-line step touches no port; it only says things.
    TextOnlyPlatform text("reading a command line");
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
