#include "driver/command_selection.h"

#include <memory>

#include "driver/romburn.h"
#include "no_ports/text_only_platform.h"

namespace romburn {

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
    // The image, option word, position and layout as the run state holds them.
    if (selection.updates) static_cast<Selection&>(selection) = prog->selection();
    return selection;
}

}  // namespace romburn
