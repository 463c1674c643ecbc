#!/bin/bash
# Builds boot media with romburn-bootimage and boots them in QEMU: as a CD on
# a 32-bit Pentium III with 128 MB (qemu-system-i386) and as a USB stick on a
# 64-bit PC (qemu-system-x86_64), with QEMU's own IDE ATAPI drive at
# secondary master. Each boot's serial console, from the medium's first line
# on, is compared with tests/boot/expected/; the romburn transcripts in it
# with QEMU's own runs in tests/qemu/expected/. The interactive run is driven
# through the serial console.
#
#   run_boot.sh BOOTIMAGE MKIMAGE ROMBURN_I386 SOURCE_DIR QEMU_EXPECTED WORK_DIR
#
# Exit 0: every boot matches; 1: a mismatch or a broken boot; 77: a tool,
# package or the 32-bit romburn is missing (unless ROMBURN_REQUIRE_QEMU=1,
# then 1).
set -u
bootimage=$1 mkimage=$2 romburn_i386=$3 source_dir=$4 qemu_expected=$5 work=$6
expected_dir=$source_dir/expected

missing() {
    if [ "${ROMBURN_REQUIRE_QEMU:-0}" = 1 ]; then
        echo "FAILED: $1, and ROMBURN_REQUIRE_QEMU=1 requires the boot medium check" >&2
        exit 1
    fi
    echo "SKIPPED: boot medium check not run: $1"
    exit 77
}

# What the check needs; the medium's kernel and busybox come from the cache
# or are fetched into it by romburn-bootimage itself.
{ [ -n "$romburn_i386" ] && [ -x "$romburn_i386" ]; } ||
    missing "no 32-bit static romburn was built (install g++-multilib and libsgutils2-dev:i386)"
for tool in qemu-system-i386:qemu-system-x86 qemu-system-x86_64:qemu-system-x86 xorriso:xorriso \
            cpio:cpio gzip:gzip readelf:binutils; do
    command -v "${tool%%:*}" >/dev/null || missing "${tool%%:*} not found (install ${tool#*:})"
done
{ [ -r /usr/lib/ISOLINUX/isolinux.bin ] && [ -r /usr/lib/ISOLINUX/isohdpfx.bin ]; } ||
    missing "no isolinux (install isolinux)"
[ -r /usr/lib/syslinux/modules/bios/ldlinux.c32 ] || missing "no ldlinux.c32 (install syslinux-common)"
cache=${ROMBURN_CACHE:-$HOME/.cache/romburn}
if ! compgen -G "$cache/i386/linux-image-*/boot/vmlinuz-*" >/dev/null ||
   ! compgen -G "$cache/i386/busybox-static_*/bin/busybox" >/dev/null; then
    { command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null; } || missing "no apt-get or dpkg-deb to fetch the kernel"
    { [ "$(dpkg --print-architecture)" = i386 ] || dpkg --print-foreign-architectures | grep -qx i386; } ||
        missing "dpkg does not know the i386 architecture (dpkg --add-architecture i386 && apt-get update)"
fi

rm -rf "$work" && mkdir -p "$work/images" || exit 1
"$mkimage" "$work/images/QX200.BIN" --size 65536 --drive QX --revision 2.00 || exit 1
"$mkimage" "$work/images/QX128K.BIN" --size 131072 --drive QX --revision 2.10 || exit 1
version=$("$bootimage" --version) || exit 1
version=${version#romburn-bootimage }

build_medium() {  # OUT [--auto ARGS]
    local out=$1; shift
    "$bootimage" "$@" -o "$out" "$work/images/QX200.BIN" "$work/images/QX128K.BIN" ||
        { echo "FAILED: romburn-bootimage $* -o $out" >&2; exit 1; }
}
echo "building the media"
build_medium "$work/auto.iso" --auto "QX200.BIN"
build_medium "$work/auto-ss.iso" --auto "QX200.BIN /SS"
build_medium "$work/menu.iso"

# QEMU's CD-ROM with an empty disc, for secondary master.
: >"$work/empty-disc.iso"
truncate -s 1M "$work/disk.img"
i386_cd() {  # MEDIUM: the medium at primary master, QEMU's drive at secondary master
    qemu=(qemu-system-i386 -M pc -cpu pentium3 -m 128 -accel tcg -no-reboot -display none -nic none \
        -drive "if=ide,index=0,media=cdrom,format=raw,readonly=on,file=$1" \
        -drive "if=ide,index=2,media=cdrom,format=raw,file=$work/empty-disc.iso")
}
x86_64_usb() {  # MEDIUM: the medium on a USB stick, an ATA disk at primary master
    cp "$1" "$work/stick.img"
    qemu=(qemu-system-x86_64 -M pc -m 256 -accel tcg -no-reboot -display none -nic none \
        -device "usb-ehci,id=ehci" -drive "if=none,id=stick,format=raw,file=$work/stick.img" \
        -device "usb-storage,bus=ehci.0,drive=stick,bootindex=0" \
        -drive "if=ide,index=0,media=disk,format=raw,file=$work/disk.img" \
        -drive "if=ide,index=2,media=cdrom,format=raw,file=$work/empty-disc.iso")
}

failures=0
fail() { echo "FAILED [$1]: $2" >&2; failures=$((failures + 1)); }

# The console from the medium's first line on, carriage returns stripped,
# with the version made a placeholder.
console_text() {  # NAME
    tr -d '\r' <"$work/$1.raw" | sed -n '/^ROMBURN boot medium /,$p' |
        sed "s/^ROMBURN boot medium $version: /ROMBURN boot medium @VERSION@: /" >"$work/$1.txt"
}

# Checks a boot's console: the whole text against expected/NAME.txt, no
# kernel driver on an IDE channel, and each romburn run (the text after the
# screen clear, up to "romburn exit status: N") against QEMU's own run.
check_console() {  # NAME QEMU_SCENARIO...
    local name=$1; shift
    console_text "$name"
    if ! cmp -s "$work/$name.txt" "$expected_dir/$name.txt"; then
        fail "$name" "console differs (expected vs actual, cat -A):"
        diff <(cat -A "$expected_dir/$name.txt") <(cat -A "$work/$name.txt") >&2
    fi
    sed -n '/^IDE ports in \/proc\/ioports/,/^$/p' "$work/$name.txt" >"$work/$name.ioports"
    grep -q '^  0170-0177 : ' "$work/$name.ioports" || fail "$name" "no /proc/ioports entry of the secondary channel shown"
    if grep -Eq 'ata_piix|pata_|libata|ata_generic|ide[01]' "$work/$name.ioports"; then
        fail "$name" "a kernel driver holds an IDE channel:"; cat "$work/$name.ioports" >&2
    fi
    local run=0 scenario
    for scenario in "$@"; do
        run=$((run + 1))
        # Run number RUN: what follows its screen clear, up to its status line.
        awk -v want="$run" -v out="$work/$name.run$run.txt" -v st="$work/$name.run$run.status" '
            BEGIN { clear = sprintf("%c[H%c[2J", 27, 27) }
            index($0, clear) == 1 { n++; if (n == want) { inside = 1; text = ""; first = 1; $0 = substr($0, length(clear) + 1) } }
            inside && /^romburn exit status: / { sub(/^romburn exit status: /, ""); print > st
                                                 printf "%s", text > out; inside = 0; next }
            inside { text = first ? $0 : text "\n" $0; first = 0 }
        ' "$work/$name.txt"
        if [ ! -f "$work/$name.run$run.txt" ]; then fail "$name" "no transcript of run $run"; continue; fi
        # The init ends a transcript that has no line break of its own with one.
        local want_text
        want_text=$(cat "$qemu_expected/$scenario.txt"; echo x)
        want_text=${want_text%x}
        want_text=${want_text%$'\n'}
        if [ "$(cat "$work/$name.run$run.txt"; echo x)" != "${want_text}x" ]; then
            fail "$name" "run $run differs from QEMU's $scenario run (expected vs actual, cat -A):"
            diff <(printf '%s' "$want_text" | cat -A) <(cat -A "$work/$name.run$run.txt") >&2
        fi
        if [ "$(cat "$work/$name.run$run.status")" != "$(cat "$qemu_expected/$scenario.status")" ]; then
            fail "$name" "run $run: exit status $(cat "$work/$name.run$run.status"), expected $(cat "$qemu_expected/$scenario.status")"
        fi
    done
}

# An unattended boot of the machine in ${qemu[@]}: it powers itself off at the end.
boot_auto() {  # NAME
    local name=$1
    local start=$SECONDS
    printf '%q ' "${qemu[@]}" >"$work/$name.command.txt"
    timeout 240 "${qemu[@]}" -serial "file:$work/$name.raw" </dev/null >"$work/$name.qemu.txt" 2>&1
    local status=$?
    [ $status -eq 0 ] || fail "$name" "QEMU ended with $status (timeout: 124); see $work/$name.qemu.txt"
    echo "booted [$name] in $((SECONDS - start)) s"
}

# Waits until TEXT has appeared COUNT times on the console of a running boot.
expect() {  # COUNT TEXT
    local deadline=$((SECONDS + 120))
    while [ "$(tr -d '\r' <"$work/menu.raw" | grep -oF -- "$2" | wc -l)" -lt "$1" ]; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$qemu_pid" 2>/dev/null; then
            fail menu "no \"$2\" (number $1) on the console"
            return 1
        fi
        sleep 0.2
    done
}
type_line() { printf '%s\r' "$1" >&5; }

i386_cd "$work/auto.iso"; boot_auto cd-i386-auto
check_console cd-i386-auto default
x86_64_usb "$work/auto.iso"; boot_auto usb-x86_64-auto
check_console usb-x86_64-auto default
i386_cd "$work/auto-ss.iso"; boot_auto cd-i386-auto-ss
check_console cd-i386-auto-ss empty-slave

# The interactive medium: QX200.BIN (number 2: the images are listed by
# name) at secondary master, a refused confirmation, the same confirmed, run
# again, a run at the empty secondary slave, power off.
rm -f "$work/serial.in" "$work/serial.out"
mkfifo "$work/serial.in" "$work/serial.out" || exit 1
start=$SECONDS
i386_cd "$work/menu.iso"
printf '%q ' "${qemu[@]}" >"$work/menu.command.txt"
timeout 240 "${qemu[@]}" -serial "pipe:$work/serial" </dev/null >"$work/menu.qemu.txt" 2>&1 &
qemu_pid=$!
cat "$work/serial.out" >"$work/menu.raw" &
reader_pid=$!
exec 5<>"$work/serial.in"
expect 1 "Image number (1-2): " && type_line 2 &&
expect 1 "Position (its option word): " && type_line /sm &&
expect 1 "Type YES to start" && type_line no &&
expect 2 "Image number (1-2): " && type_line 2 &&
expect 2 "Position (its option word): " && type_line /SM &&
expect 2 "Type YES to start" && type_line YES &&
expect 1 "R to run again, P to power off: " && type_line R &&
expect 3 "Image number (1-2): " && type_line 2 &&
expect 3 "Position (its option word): " && type_line /SS &&
expect 3 "Type YES to start" && type_line YES &&
expect 2 "R to run again, P to power off: " && type_line P
wait "$qemu_pid"
status=$?
exec 5>&-
wait "$reader_pid"
[ $status -eq 0 ] || fail menu "QEMU ended with $status (timeout: 124); see $work/menu.qemu.txt"
echo "booted [menu] in $((SECONDS - start)) s"
check_console menu default empty-slave

[ $failures -eq 0 ] || { echo "$failures failure(s); work files in $work" >&2; exit 1; }
echo "all boot medium checks match"
