#!/usr/bin/env bash
# How long the boot floppy takes, phase by phase, on a model of a 486-class
# PC and in QEMU: a benchmark, not a test (it asserts nothing).
#
#   bench/medium_boot.sh FLOPPY.IMG [RUNS]
#
# FLOPPY.IMG is an --auto floppy made by romburn-bootimage (its run ends
# with "romburn exit status: N"). Each machine boots it RUNS times (default
# 3), one boot at a time:
#   - Bochs as a Pentium MMX at 25 million instructions a second with
#     clock: sync=slowdown, so that host time is the time such a PC would
#     see; Bochs's floppy loads at about the speed of a real drive;
#   - QEMU's 486 (TCG), whose floppy reads are instant.
# Both have a CD-ROM drive at secondary master, for the run. The phases are
# read off the serial console as it grows (the time a line first appears,
# from the machine's start), and the median of each over the runs is
# printed. Needs bochs, bochsbios, vgabios and qemu-system-x86 (Debian).
set -euo pipefail

floppy=$(readlink -f "${1:?usage: bench/medium_boot.sh FLOPPY.IMG [RUNS]}")
runs=${2:-3}
readonly bochs_ips=25000000
# A boot that has not ended by then is given up (and reported so).
readonly limit_seconds=240
for tool in bochs qemu-system-i386; do
    command -v "$tool" >/dev/null || { echo "medium_boot.sh: $tool not found" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/medium-boot.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The drive to update holds no disc.
: >"$work/disc.iso"

# The phases, in the order the console shows them: a name and the text
# whose first appearance ends it.
phases=(
    "loader|SYSLINUX"
    "kernel loaded|Loading /BOOT/VMLINUZ... ok"
    "initramfs loaded|Loading /BOOT/INITRD.XZ...ok"
    "first line of the medium|ROMBURN "
    "positions probed|as romburn reads it with"
    "romburn exit status|romburn exit status"
)

# Polls the serial file of a started machine and prints one line per
# phase, "NAME SECONDS" ("NAME -" when it never came), then stops the
# machine: once the last phase appeared, the machine ended, or the limit.
watch_phases() {  # PID SERIAL_FILE
    local pid=$1 serial=$2 start=$SECONDS_START k elapsed text
    local -a seen=()
    while :; do
        elapsed=$(awk -v now="$(date +%s.%N)" -v start="$start" 'BEGIN { printf "%.1f", now - start }')
        for k in "${!phases[@]}"; do
            [ -z "${seen[$k]:-}" ] || continue
            text=${phases[$k]#*|}
            if [ -f "$serial" ] && tr -d '\r' <"$serial" | grep -aqF -- "$text"; then seen[k]=$elapsed; fi
        done
        [ -n "${seen[$((${#phases[@]} - 1))]:-}" ] && break
        kill -0 "$pid" 2>/dev/null || break
        awk -v t="$elapsed" -v l="$limit_seconds" 'BEGIN { exit !(t > l) }' && break
        sleep 0.1
    done
    for k in "${!phases[@]}"; do echo "${phases[$k]%%|*} ${seen[$k]:--}"; done
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

boot_bochs() {  # RUN
    local dir=$work/bochs-$1
    mkdir -p "$dir"
    cp "$floppy" "$dir/floppy.img"
    cat >"$dir/bochsrc" <<EOF
megs: 16
cpu: model=pentium_mmx, ips=$bochs_ips
clock: sync=slowdown, time0=local
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest
floppya: 1_44=$dir/floppy.img, status=inserted
boot: floppy
ata1: enabled=1, ioaddr1=0x170, ioaddr2=0x370, irq=15
ata1-master: type=cdrom, path=$work/disc.iso, status=ejected
com1: enabled=1, mode=file, dev=$dir/serial.txt
display_library: rfb, options="timeout=0"
log: $dir/bochs.log
panic: action=report
error: action=report
EOF
    SECONDS_START=$(date +%s.%N)
    # Debian's bochs stops in its debugger at the first instruction: "c"
    # lets it run, and its standard input stays open while it does.
    # Its own process group, so that stopping it stops the pipeline whole.
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    (cd "$dir" && exec setsid bash -c '{ echo c; sleep "$1"; } | bochs -q -f "$2" >/dev/null 2>&1' \
        _ "$limit_seconds" "$dir/bochsrc") &
    watch_phases $! "$dir/serial.txt"
}

boot_qemu() {  # RUN
    local dir=$work/qemu-$1
    mkdir -p "$dir"
    cp "$floppy" "$dir/floppy.img"
    SECONDS_START=$(date +%s.%N)
    setsid qemu-system-i386 -M pc -cpu 486 -m 16 -accel tcg -no-reboot -display none -nic none \
        -drive "if=floppy,index=0,format=raw,file=$dir/floppy.img" -boot a \
        -drive "if=ide,index=2,media=cdrom,format=raw,file=$work/disc.iso" \
        -serial "file:$dir/serial.txt" >/dev/null 2>&1 </dev/null &
    watch_phases $! "$dir/serial.txt"
}

# The median of the numbers on standard input ("-" where a boot gave up).
median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit } m = int((NR + 1) / 2); print v[m] }'
}

for machine in bochs qemu; do
    : >"$work/$machine.txt"
    for run in $(seq 1 "$runs"); do
        "boot_$machine" "$run" | sed "s/^/$run /" >>"$work/$machine.txt"
    done
    echo "$machine, median of $runs boots (seconds from the machine's start):"
    for entry in "${phases[@]}"; do
        name=${entry%%|*}
        value=$(awk -v n="$name" '{ run = $1; $1 = ""; sub(/^ /, ""); t = $NF; $NF = ""; sub(/ $/, ""); if ($0 == n && t != "-") print t }' \
            "$work/$machine.txt" | median)
        printf '  %-28s %s\n' "$name" "$value"
    done
done
