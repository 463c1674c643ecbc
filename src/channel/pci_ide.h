// Which kernel driver /sys shows bound to an IDE controller that decodes an
// IDE channel's legacy ports.
//
// Every PCI function is a folder under bus/pci/devices with a `class` file
// ("0x010180": base class 0x01 mass storage, subclass 0x01 IDE, programming
// interface 0x80) and, when a driver is bound, a `driver` link to that
// driver's folder. The programming interface of a PCI IDE controller says
// per channel whether it runs in native mode (its own addresses from the
// function's BARs) or in compatibility mode, where it answers at the legacy
// ports: bit 0 set means the primary channel is native, bit 2 set the
// secondary. A driver bound to a function whose
// channel is in compatibility mode drives exactly the ports romburn would.
#pragma once

#include <string>
#include <vector>

#include "device/ata.h"

namespace romburn::hw {

struct IdeBinding {
    std::string function;  // the PCI address, "0000:00:01.1"
    std::string driver;    // the bound driver's name, "ata_piix"
};

// The functions under `sysfs_root` (normally "/sys") that decode the
// channel's legacy ports and have a driver bound, in name order. An absent
// or empty tree gives an empty list: it shows nothing either way.
std::vector<IdeBinding> ide_bindings(const std::string& sysfs_root, const ata::Channel& channel);

}  // namespace romburn::hw
