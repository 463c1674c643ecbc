#!/usr/bin/env bash
# A whole firmware update on the simulated PC: writes a sample 64 KB image
# (revision 2.00, drive code QX) and the simulated drive's flash ROM
# (revision 1.00, the same drive code) into BUILD/demo, and runs romburn-sim
# there. Both files stay for a look with romburn-info; after the update the
# ROM file holds the new image. A new demo starts from fresh files.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$root/$build/demo
rm -rf "$demo"
mkdir -p "$demo"

"$root/$build/romburn-mkimage" "$demo/NEWFW.BIN" --size 65536 --drive QX --revision 2.00 --seed 42
"$root/$build/romburn-mkimage" "$demo/DRIVE.ROM" --size 65536 --drive QX --revision 1.00 --seed 7
echo "the demo's files, for $build/romburn-info: $build/demo/NEWFW.BIN (the image) and $build/demo/DRIVE.ROM (the drive's flash ROM; after the update it holds the image)"
cd "$demo"
echo "\$ ROMBURN_SIM_ROM=DRIVE.ROM romburn-sim NEWFW.BIN        (simulated drive: revision 1.00, drive code QX, secondary master)"
set +e
ROMBURN_SIM_ROM=DRIVE.ROM "$root/$build/romburn-sim" NEWFW.BIN
status=$?
set -e
echo "exit status: $status"
[ "$status" -eq 64 ]
