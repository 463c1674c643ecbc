// Device select and the interrupt mask, through Drive/Head and Device Control.
#include "device/ata.h"
#include "driver/romburn.h"

namespace romburn {

void Romburn::drive_sel() {
    // The device letter S addresses the slave; anything else the master.
    platform_._outp(drvsel_reg, m_s_drv == 'S' ? ata::kSelectSlave : ata::kSelectMaster);
}

void Romburn::intOutINH() {
    // nIEN set: the drive is served by polling alone from here on.
    drive_sel();
    platform_._outp(drvcnt_reg, ata::kControlMaskInterrupt);
}

}  // namespace romburn
