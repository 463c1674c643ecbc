/*
 * Moves the real process into a test's folder, and turns the exception that ends the medium's flow
 * into a FlowEnd value.
 */
#include "support/medium_fake.h"

#include <unistd.h>

namespace romburn::test {

bool FakeMediumSystem::enter_directory(const std::string& directory) { return ::chdir(directory.c_str()) == 0; }

FlowEnd run_flow(FakeMediumSystem& system) {
    try {
        medium::MediumFlow(system).run();
    } catch (const PoweredOff&) {
        return FlowEnd::PoweredOff;
    } catch (const OutOfKeys&) {
    }
    return FlowEnd::WaitingForKey;
}

}  // namespace romburn::test
