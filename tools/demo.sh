#!/usr/bin/env bash
# A whole firmware update on the simulated PC: writes a sample 64 KB image
# (revision 2.00, the built-in drive's drive code QX) and runs romburn-sim on it.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/$build/romburn-mkimage" "$work/NEWFW.BIN" --size 65536 --drive QX --revision 2.00 --seed 42
cd "$work"
echo "\$ romburn-sim NEWFW.BIN        (simulated drive: revision 1.00, drive code QX, secondary master)"
set +e
"$root/$build/romburn-sim" NEWFW.BIN
status=$?
set -e
echo "exit status: $status"
[ "$status" -eq 64 ]
