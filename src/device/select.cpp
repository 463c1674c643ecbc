// The interrupt mask, through Device Control (device select is inline in
// driver/romburn.h).
#include "device/ata.h"
#include "driver/romburn.h"

namespace romburn {

void Romburn::intOutINH() {
    // nIEN set: the drive is served by polling alone from here on.
    drive_sel();
    platform_._outp(drvcnt_reg, ata::kControlMaskInterrupt);
}

}  // namespace romburn
