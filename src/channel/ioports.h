// Who holds an IDE channel's ports, read from the text of /proc/ioports.
//
// Each line of that file is "FIRST-LAST : NAME", hexadecimal, indented by
// two spaces per level of nesting. Containers appear as well as claimants:
// the PCI bus windows ("PCI Bus 0000:00") and the IDE controller's own PCI
// function ("0000:00:01.1"), whose legacy ranges the PCI core records
// whether or not a driver is bound. A kernel driver that has taken the
// channel shows as an entry of its own, usually nested under the function:
//     0170-0177 : 0000:00:01.1
//       0170-0177 : ata_piix
// Older kernels' IDE layer shows "ide0"/"ide1", libata's legacy probe
// "libata", the PATA drivers "pata_*"; every such name counts as a driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/ata.h"

namespace romburn::hw {

struct PortRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    std::string name;
};

// Every well-formed entry of the text, in file order; other lines are skipped.
// Ranges beyond 0xFFFF are cut to the 16-bit port space.
std::vector<PortRange> parse_ioports(std::string_view text);

// True when the text lists ranges and every one reads 0000-0000: the view
// the kernel gives a reader without CAP_SYS_ADMIN, which shows the names
// but hides every address, so it can prove no channel free.
bool addresses_hidden(std::string_view text);

// True for a name that only describes where ports lie, not who drives them:
// a PCI bus window or a bare PCI function address.
bool is_container_name(std::string_view name);

// Entries of the text that overlap the channel's ports and name a driver,
// in file order. An empty result means no driver holds the channel.
std::vector<PortRange> channel_claims(std::string_view ioports_text, const ata::Channel& channel);

// One line for the operator naming the drivers and the ports they hold,
// without a line end. Only meaningful for a non-empty list of claims.
std::string describe_claims(const std::vector<PortRange>& claims);

}  // namespace romburn::hw
