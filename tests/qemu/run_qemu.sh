#!/bin/bash
# Boots QEMU's emulated PC with the real romburn in an initramfs and compares
# each scenario's console transcript and exit status with tests/qemu/expected,
# and the traces of the scenarios in traced.txt with tests/traces/qemu-*.trace
# (ROMBURN_UPDATE_TRACES=1 keeps the recorded traces there instead).
#
#   run_qemu.sh ROMBURN UNMARKED_IMAGE SOURCE_DIR WORK_DIR
#
# UNMARKED_IMAGE is the suite's writer of images without the sample mark
# (romburn-mkimage's command line): romburn refuses a marked image before
# its first port access, and QEMU's drive is to be written.
#
# Exit 0: all scenarios match; 1: a mismatch or a broken boot; 77: QEMU, a
# kernel or busybox is missing (unless ROMBURN_REQUIRE_QEMU=1, then 1).
set -u
romburn=$1 mkimage=$2 source_dir=$3 work=$4
expected_dir=$source_dir/expected

missing() {
    if [ "${ROMBURN_REQUIRE_QEMU:-0}" = 1 ]; then
        echo "FAILED: $1, and ROMBURN_REQUIRE_QEMU=1 requires the QEMU check" >&2
        exit 1
    fi
    echo "SKIPPED: QEMU check not run: $1 (install qemu-system-x86, linux-image-amd64, busybox-static, cpio)"
    exit 77
}

qemu=$(command -v qemu-system-x86_64) || missing "qemu-system-x86_64 not found"
kernel=${ROMBURN_QEMU_KERNEL:-$(printf '%s\n' /boot/vmlinuz-* | sort -V | tail -n 1)}
{ [ -n "$kernel" ] && [ -r "$kernel" ]; } || missing "no readable kernel in /boot"
busybox=$(command -v busybox) || missing "busybox not found"
# A static executable has no program interpreter (the dynamic loader).
is_static() { LC_ALL=C readelf -l "$1" 2>/dev/null | grep -q 'There are [0-9]* program headers' &&
              ! LC_ALL=C readelf -l "$1" 2>/dev/null | grep -q 'INTERP'; }
command -v readelf >/dev/null || missing "readelf (binutils) not found"
is_static "$busybox" || missing "$busybox is not a static busybox"
command -v cpio >/dev/null || missing "cpio not found"
is_static "$romburn" || { echo "FAILED: $romburn is not a static executable" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/root/bin" "$work/root/images" "$work/root/proc" "$work/root/sys" "$work/root/dev" \
    "$work/root/tmp" || exit 1
root=$work/root
cp "$busybox" "$root/bin/busybox" && cp "$romburn" "$root/bin/romburn" || exit 1
cp "$source_dir/guest_init.sh" "$root/init" && chmod 755 "$root/init" || exit 1
cp "$source_dir/scenarios.txt" "$root/scenarios.txt" || exit 1
cp "$source_dir/traced.txt" "$root/traced.txt" || exit 1
while read -r file options; do
    case "$file" in ''|'#'*) continue ;; esac
    # $options is split into words on purpose: romburn-mkimage's options.
    # shellcheck disable=SC2086
    "$mkimage" "$root/images/$file" $options || exit 1
done <"$source_dir/images.txt"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz" || exit 1

# QEMU's devices: the CD-ROM (an empty disc image) at secondary master and a
# small ATA disk at primary master; secondary slave stays empty.
: >"$work/disc.iso"
truncate -s 1M "$work/disk.img"
cmd=("$qemu" -M pc -accel tcg -m 256 -no-reboot -nographic -nic none
     -kernel "$kernel" -initrd "$work/initrd.gz"
     -append "console=ttyS0 quiet loglevel=0 panic=-1"
     -drive "if=ide,index=0,media=disk,format=raw,file=$work/disk.img"
     -drive "if=ide,index=2,media=cdrom,format=raw,file=$work/disc.iso")
printf '%q ' "${cmd[@]}" >"$work/qemu-command.txt"
echo "booting: $(cat "$work/qemu-command.txt")"
timeout 240 "${cmd[@]}" </dev/null >"$work/console.raw" 2>"$work/qemu-stderr.txt"
qemu_status=$?
tr -d '\r' <"$work/console.raw" >"$work/console.txt"
if ! grep -q '^=== ALL DONE$' "$work/console.txt"; then
    echo "FAILED: the guest did not finish its scenarios (QEMU exit $qemu_status); console in $work/console.txt" >&2
    tail -n 30 "$work/console.txt" >&2
    exit 1
fi

# The channels must be free: no kernel ATA driver may hold the IDE ports.
sed -n '/^=== IOPORTS$/,/^=== IOPORTS END$/p' "$work/console.txt" >"$work/ioports.txt"
if ! grep -q '0170-0177' "$work/ioports.txt"; then
    echo "FAILED: no /proc/ioports listing of the secondary channel in the console" >&2
    exit 1
fi
if grep -Eq 'ata_piix|pata_|libata|ide[01]' "$work/ioports.txt"; then
    echo "FAILED: a kernel driver holds an IDE channel in the guest:" >&2
    cat "$work/ioports.txt" >&2
    exit 1
fi

failures=0
while IFS='|' read -r name _ _; do
    case "$name" in ''|'#'*) continue ;; esac
    # The transcript lies between the BEGIN line and the line break that the
    # init prints before the END line.
    awk -v name="$name" -v out="$work/$name.txt" -v st="$work/$name.status" '
        $0 == "=== BEGIN " name { inside = 1; text = ""; first = 1; next }
        inside && index($0, "=== END " name " status=") == 1 {
            sub(/^=== END [^ ]* status=/, ""); print $0 > st
            printf "%s", text > out; inside = 0; next }
        inside { text = first ? $0 : text "\n" $0; first = 0 }
    ' "$work/console.txt"
    before=$failures
    if [ ! -f "$work/$name.txt" ]; then
        echo "FAILED [$name]: no transcript in the console" >&2; failures=$((failures + 1)); continue
    fi
    if ! cmp -s "$work/$name.txt" "$expected_dir/$name.txt"; then
        echo "FAILED [$name]: transcript differs (expected vs actual, cat -A):" >&2
        diff <(cat -A "$expected_dir/$name.txt") <(cat -A "$work/$name.txt") >&2
        failures=$((failures + 1))
    fi
    if [ "$(cat "$work/$name.status")" != "$(cat "$expected_dir/$name.status")" ]; then
        echo "FAILED [$name]: exit status $(cat "$work/$name.status"), expected $(cat "$expected_dir/$name.status")" >&2
        failures=$((failures + 1))
    fi
    [ $failures -eq $before ] && echo "ok [$name] status $(cat "$work/$name.status")"
done <"$source_dir/scenarios.txt"
# The traces recorded in the guest, against the ones kept in tests/traces for
# the unit suite's replay. The clock's readings and how often a wait read the
# clock before it ticked differ from run to run; the comments (the date
# among them) are for people; everything else must be as kept.
normalized() {
    awk '/^#/ { next }
         /^time / { if (!clock) print "time (readings of one wait)"; clock = 1; next }
         clock && /^repeat [0-9]+ 1$/ { next }
         { clock = 0; print }' "$1"
}
traces_dir=$(dirname "$source_dir")/traces
while read -r name; do
    case "$name" in ''|'#'*) continue ;; esac
    awk -v name="$name" '
        $0 == "=== TRACE BEGIN " name { inside = 1; next }
        $0 == "=== TRACE END " name { inside = 0; next }
        inside { print }
    ' "$work/console.txt" >"$work/$name.trace"
    kept=$traces_dir/qemu-$name.trace
    if [ ! -s "$work/$name.trace" ]; then
        echo "FAILED [$name]: no trace in the console" >&2; failures=$((failures + 1)); continue
    fi
    if [ "${ROMBURN_UPDATE_TRACES:-0}" = 1 ]; then
        cp "$work/$name.trace" "$kept" && echo "updated $kept" || failures=$((failures + 1))
        continue
    fi
    if [ ! -f "$kept" ]; then
        echo "FAILED [$name]: no kept trace $kept (record it with ROMBURN_UPDATE_TRACES=1)" >&2
        failures=$((failures + 1)); continue
    fi
    if ! cmp -s <(normalized "$work/$name.trace") <(normalized "$kept"); then
        echo "FAILED [$name]: the trace differs from $kept beyond the clock (kept vs recorded);" \
             "if QEMU's drive is right, keep the new one with ROMBURN_UPDATE_TRACES=1:" >&2
        diff <(normalized "$kept") <(normalized "$work/$name.trace") | head -n 40 >&2
        failures=$((failures + 1)); continue
    fi
    echo "ok [$name] trace as kept in $kept"
done <"$source_dir/traced.txt"
[ $failures -eq 0 ] || { echo "$failures mismatch(es); work files in $work" >&2; exit 1; }
echo "all QEMU scenarios match"
