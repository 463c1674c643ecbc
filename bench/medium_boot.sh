#!/usr/bin/env bash
# How long the boot floppy takes, phase by phase, on a model of a 486-class
# PC and in QEMU: a benchmark, not a test (it asserts nothing).
#
#   bench/medium_boot.sh FLOPPY.IMG [FLOPPY.IMG...] [RUNS]
#
# Each FLOPPY.IMG is an --auto floppy made by romburn-bootimage (its run
# ends with "romburn exit status: N"). Each machine boots each floppy RUNS
# times (default 3), one boot at a time; with several floppies the boots
# take turns (A B A B ...), so that a change is measured in pairs, under
# the same load of the host:
#   - Bochs as a Pentium MMX at 25 million instructions a second with
#     clock: sync=slowdown, so that host time is the time such a PC would
#     see; Bochs's floppy loads at about the speed of a real drive;
#   - QEMU's 486 (TCG), whose floppy reads are instant.
# Both have a CD-ROM drive at secondary master, for the run. The phases are
# read off the serial console as it grows (the time a line first appears,
# from the machine's start). The boot copy of each floppy has
# earlyprintk=ttyS0 added to the kernel's command line, so that the
# kernel's unpacker names its steps on the serial port as well as on the
# screen (a few dozen characters; loglevel=0 still keeps the kernel's own
# messages off). For each floppy the median of each phase over the runs
# is printed: the time from the start and the time the phase took.
# Needs bochs, bochsbios, vgabios, mtools and qemu-system-x86 (Debian).
set -euo pipefail

usage='usage: bench/medium_boot.sh FLOPPY.IMG [FLOPPY.IMG...] [RUNS]'
floppies=() runs=3
for arg in "$@"; do
    if [[ $arg =~ ^[1-9][0-9]*$ ]] && [ ! -e "$arg" ]; then runs=$arg
    elif [ -f "$arg" ]; then floppies+=("$(readlink -f "$arg")")
    else echo "medium_boot.sh: $arg: no such floppy image" >&2; echo "$usage" >&2; exit 2
    fi
done
[ ${#floppies[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }
readonly bochs_ips=25000000
# A boot that has not ended by then is given up (and reported so).
readonly limit_seconds=240
for tool in bochs qemu-system-i386 mcopy mtype; do
    command -v "$tool" >/dev/null || { echo "medium_boot.sh: $tool not found" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/medium-boot.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The drive to update holds no disc.
: >"$work/disc.iso"

# The phases, in the order the console shows them: a name and the
# extended regular expression whose first match ends it.
phases=(
    "BIOS, loader|SYSLINUX"
    "kernel loaded|Loading /BOOT/VMLINUZ\\.\\.\\. ?ok"
    "initramfs loaded|Loading /BOOT/INITRD[^ ]*\\.\\.\\. ?ok"
    "kernel unpacked|Parsing ELF"
    "first line of the medium|ROMBURN [^ ]+ boot medium"
    "positions probed|as romburn reads it with"
    "romburn exit status|romburn exit status"
)

# The floppy as it boots in the benchmark: the same, with the unpacker's
# steps on the serial port too.
bench_copy() {  # FLOPPY COPY
    cp "$1" "$2"
    MTOOLSRC=/dev/null mtype -i "$2" ::BOOT/SYSLINUX.CFG |
        sed 's/^\(  APPEND .*\)$/\1 earlyprintk=ttyS0,115200/' >"$2.cfg"
    MTOOLSRC=/dev/null mcopy -o -i "$2" "$2.cfg" ::BOOT/SYSLINUX.CFG
}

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
            if [ -f "$serial" ] && tr -d '\r' <"$serial" | grep -aqE -- "$text"; then seen[k]=$elapsed; fi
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

boot_bochs() {  # FLOPPY RUN
    local dir=$work/bochs-$2
    rm -rf "$dir" && mkdir -p "$dir"
    bench_copy "$1" "$dir/floppy.img"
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

boot_qemu() {  # FLOPPY RUN
    local dir=$work/qemu-$2
    rm -rf "$dir" && mkdir -p "$dir"
    bench_copy "$1" "$dir/floppy.img"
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
    for f in "${!floppies[@]}"; do : >"$work/$machine-$f.txt"; done
    for run in $(seq 1 "$runs"); do
        for f in "${!floppies[@]}"; do
            "boot_$machine" "${floppies[$f]}" "$run" | sed "s/^/$run /" >>"$work/$machine-$f.txt"
        done
    done
    for f in "${!floppies[@]}"; do
        echo "$machine, ${floppies[$f]##*/}, median of $runs boots (seconds from the machine's start; the phase's own):"
        # Per boot and phase: its end, and its length from the end of the
        # phase before it that came ("-" where it never came).
        awk '{ run = $1; $1 = ""; sub(/^ /, ""); t = $NF; $NF = ""; sub(/ $/, "")
               if (!(run in last)) last[run] = 0
               if (t == "-") print $0 "|-|-"; else { print $0 "|" t "|" t - last[run]; last[run] = t } }' \
            "$work/$machine-$f.txt" >"$work/$machine-$f.lengths"
        for entry in "${phases[@]}"; do
            name=${entry%%|*}
            value=$(awk -F'|' -v n="$name" '$1 == n && $2 != "-" { print $2 }' "$work/$machine-$f.lengths" | median)
            length=$(awk -F'|' -v n="$name" '$1 == n && $3 != "-" { printf "%.1f\n", $3 }' "$work/$machine-$f.lengths" | median)
            printf '  %-28s %6s %6s\n' "$name" "$value" "$length"
        done
    done
done
