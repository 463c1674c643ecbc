#!/bin/bash
# Boots a medium written by romburn-bootimage in QEMU, with QEMU's own IDE
# ATAPI drive at secondary master, and compares the serial console with
# tests/boot/expected/SCENARIO.txt (from the medium's first line on) and the
# romburn transcript in it with QEMU's own run in tests/qemu/expected/.
#
#   run_boot.sh SCENARIO BOOTIMAGE MKIMAGE SOURCE_DIR QEMU_EXPECTED WORK_DIR
#
# MKIMAGE is the suite's unmarked-image (romburn-mkimage's command line, no
# sample mark): the medium refuses a marked sample, and QEMU's drive is to be
# written.
#
# Scenarios:
#   floppy-486-auto       the floppy, --auto, on a 486 with 16 MB
#   floppy-pentium-auto   the same floppy on a Pentium with 16 MB
#   cd-486-auto           the ISO as a CD at primary master, a 486 with 16 MB
#   usb-x86_64-auto       the ISO as a USB stick on a 64-bit PC
#   floppy-486-menu       the interactive floppy driven through the serial
#                         console: a wrong answer, YES, the result until a key
#   floppy-486-mcopy      an image copied onto a finished floppy with mcopy
#                         is offered and runs
#   floppy-486-ram        the least RAM (in MB) that boots and runs, printed
#
# Each scenario works in a folder of its own, so they run side by side.
# Exit 0: the boot matches; 1: a mismatch or a broken boot; 77: QEMU, mtools
# or another tool the boots need is missing (unless ROMBURN_REQUIRE_QEMU=1,
# then 1). Without the medium's kernel and program these checks are not
# added at all.
set -u
scenario=$1 bootimage=$2 mkimage=$3 source_dir=$4 qemu_expected=$5 work=$6
expected_dir=$source_dir/expected

missing() {
    if [ "${ROMBURN_REQUIRE_QEMU:-0}" = 1 ]; then
        echo "FAILED: $1, and ROMBURN_REQUIRE_QEMU=1 requires the boot medium check" >&2
        exit 1
    fi
    echo "SKIPPED: boot medium check not run: $1"
    exit 77
}
for tool in qemu-system-i386:qemu-system-x86 qemu-system-x86_64:qemu-system-x86 mcopy:mtools \
            syslinux:syslinux xorriso:xorriso cpio:cpio xz:xz-utils; do
    command -v "${tool%%:*}" >/dev/null || missing "${tool%%:*} not found (install ${tool#*:})"
done

rm -rf "$work" && mkdir -p "$work/images" || exit 1
"$mkimage" "$work/images/QX200.BIN" --size 65536 --drive QX --revision 2.00 >/dev/null || exit 1
"$mkimage" "$work/images/QX210.BIN" --size 65536 --drive QX --revision 2.10 >/dev/null || exit 1
version=$("$bootimage" --version) || exit 1
version=${version#romburn-bootimage }

failures=0
fail() { echo "FAILED [$scenario]: $1" >&2; failures=$((failures + 1)); }
finish() {
    [ $failures -eq 0 ] || { echo "$failures failure(s); work files in $work" >&2; exit 1; }
    echo "ok [$scenario]"
    exit 0
}

medium() {  # OUT ARGS...: writes a medium or ends the check
    local out=$1; shift
    "$bootimage" "$@" -o "$out" 2>"$work/bootimage.stderr" ||
        { cat "$work/bootimage.stderr" >&2; fail "romburn-bootimage $* -o $out"; finish; }
}

# QEMU's CD-ROM drive with an empty disc, for secondary master.
: >"$work/empty-disc.iso"
drive_to_update=(-drive "if=ide,index=2,media=cdrom,format=raw,file=$work/empty-disc.iso")
machine() {  # CPU MEGABYTES: a PC of QEMU's with a floppy, a CD or a stick to boot
    qemu=(qemu-system-i386 -M pc -cpu "$1" -m "$2" -accel tcg -no-reboot -display none -nic none)
}
from_floppy() {  # IMAGE
    qemu+=(-drive "if=floppy,index=0,format=raw,file=$1" -boot a "${drive_to_update[@]}")
}
from_cd() {  # IMAGE: the medium at primary master
    qemu+=(-drive "if=ide,index=0,media=cdrom,format=raw,readonly=on,file=$1" -boot d "${drive_to_update[@]}")
}
from_usb_x86_64() {  # IMAGE: the medium on a USB stick, an ATA disk at primary master
    cp "$1" "$work/stick.img"
    truncate -s 1M "$work/disk.img"
    qemu=(qemu-system-x86_64 -M pc -m 256 -accel tcg -no-reboot -display none -nic none
          -device "usb-ehci,id=ehci" -drive "if=none,id=stick,format=raw,file=$work/stick.img"
          -device "usb-storage,bus=ehci.0,drive=stick,bootindex=0"
          -drive "if=ide,index=0,media=disk,format=raw,file=$work/disk.img" "${drive_to_update[@]}")
}

# The console from the medium's first line on (after the screen clear that
# starts it, not the loader's line that names ROMBURN), carriage returns
# stripped, the version made a placeholder.
console_text() {  # NAME
    tr -d '\r' <"$work/$1.raw" | sed -n '/\x1b\[2JROMBURN /,$p' |
        sed "s/ROMBURN $version /ROMBURN @VERSION@ /" >"$work/$1.txt"
}

# The whole console against expected/NAME.txt, and the romburn transcript
# in it (from the screen clear of the run, up to "romburn exit status: N")
# against QEMU's own run SCENARIO of tests/qemu/expected.
check_console() {  # NAME QEMU_SCENARIO
    local name=$1 qemu_scenario=$2
    console_text "$name"
    # Before the medium's first line, the loader named the kernel and the
    # initramfs as it read them, so that the console was not still.
    local loaded
    loaded=$(tr -d '\r' <"$work/$name.raw" | sed '/\x1b\[2JROMBURN /,$d' |
        grep -cE '^Loading /(BOOT/VMLINUZ|BOOT/INITRD\.XZ|romburn/vmlinuz|romburn/initrd\.xz)\.\.\. ?ok$')
    [ "$loaded" -eq 2 ] || fail "the loader's console named $loaded of the kernel and the initramfs, not both"
    if ! cmp -s "$work/$name.txt" "$expected_dir/$name.txt"; then
        fail "console differs from $expected_dir/$name.txt (expected vs actual, cat -A):"
        diff <(cat -A "$expected_dir/$name.txt") <(cat -A "$work/$name.txt") >&2
    fi
    awk -v out="$work/$name.transcript" -v st="$work/$name.status" -v fw="$work/$name.firmware" '
        /^romburn firmware: / { sub(/^romburn firmware: /, ""); print > fw; inside = 0; next }
        /^romburn exit status: / { sub(/^romburn exit status: /, ""); print > st; inside = 0; next }
        # romburn runs on a fresh screen whose first line is the medium
        # standing warning, "romburn: do not switch off ...".
        /^\033\[H\033\[2Jromburn: / && !inside { inside = 1; printf "" > out; sub(/^\033\[H\033\[2J/, "") }
        inside { print > out }
    ' "$work/$name.txt"
    if [ ! -f "$work/$name.status" ]; then fail "no \"romburn exit status\" line"; return; fi
    # romburn's own lines as QEMU's run shows them; the medium may add notes
    # of its own (the progress, the standing warning), each on a line that
    # starts "romburn: ", but must keep romburn's notes in their order.
    local want=$qemu_expected/$qemu_scenario.txt
    if ! diff <(grep -v '^romburn: ' "$want") <(grep -v '^romburn: ' "$work/$name.transcript") >"$work/$name.transcript.diff"; then
        fail "the romburn transcript differs from QEMU's $qemu_scenario run (expected vs actual):"
        cat "$work/$name.transcript.diff" >&2
    fi
    if ! awk 'NR == FNR { want[++n] = $0; next } k < n && $0 == want[k + 1] { k++ } END { exit k < n }' \
            <(grep '^romburn: ' "$want") <(grep '^romburn: ' "$work/$name.transcript"); then
        fail "romburn's notes of QEMU's $qemu_scenario run are not all on the console, in order"
    fi
    [ "$(cat "$work/$name.status")" = "$(cat "$qemu_expected/$qemu_scenario.status")" ] ||
        fail "exit status $(cat "$work/$name.status"), expected $(cat "$qemu_expected/$qemu_scenario.status")"
    # QEMU's drive refuses the flash-write command before any block: the
    # verdict a fleet reads on the line before the status.
    [ "$(cat "$work/$name.firmware" 2>/dev/null)" = unchanged ] ||
        fail "\"romburn firmware: $(cat "$work/$name.firmware" 2>/dev/null)\", expected \"romburn firmware: unchanged\""
}

# A run of the machine in ${qemu[@]} with the serial console in NAME.raw,
# typed to through NAME's input pipe by the steps that follow (expect/type).
start_qemu() {  # NAME
    local name=$1
    rm -f "$work/$name.in" "$work/$name.out"
    mkfifo "$work/$name.in" "$work/$name.out" || exit 1
    printf '%q ' "${qemu[@]}" >"$work/$name.command.txt"
    started=$SECONDS
    timeout 300 "${qemu[@]}" -serial "pipe:$work/$name" </dev/null >"$work/$name.qemu.txt" 2>&1 &
    qemu_pid=$!
    cat "$work/$name.out" >"$work/$name.raw" &
    reader_pid=$!
    exec 5<>"$work/$name.in"
    console=$work/$name.raw
}
# Waits for QEMU to switch the PC off; its status 0 means it did.
end_qemu() {  # NAME
    local status
    wait "$qemu_pid"
    status=$?
    exec 5>&-
    wait "$reader_pid"
    [ $status -eq 0 ] || fail "QEMU ended with $status (timeout: 124); see $work/$1.qemu.txt"
    echo "booted [$1] in $((SECONDS - started)) s"
}
# How often TEXT has appeared on the console so far.
count() { tr -d '\r' <"$console" | grep -oF -- "$1" | wc -l; }
# Waits until TEXT has appeared COUNT times on the console.
expect() {  # COUNT TEXT
    local deadline=$((SECONDS + ${expect_seconds:-180}))
    while [ "$(count "$2")" -lt "$1" ]; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "$qemu_pid" 2>/dev/null; then
            fail "no \"$2\" (number $1) on the console"
            # The PC hangs or waits for what will not come: switch it off.
            kill "$qemu_pid" 2>/dev/null
            return 1
        fi
        sleep 0.2
    done
}
type_line() { printf '%s\r' "$1" >&5; }
# Row ROW (1 to 25) of the VGA text screen as the person sees it, read
# through QEMU's monitor; the whole screen is kept in NAME.vga.txt.
vga_row_is() {  # NAME ROW TEXT
    python3 "$source_dir/vga_text.py" "$work/monitor" "$work/$1.vga" >"$work/$1.vga.txt" ||
        { give_up "the VGA screen could not be read"; return 1; }
    local row
    row=$(sed -n "${2}p" "$work/$1.vga.txt")
    [ "$row" = "$3" ] || { give_up "VGA row $2 of the $1 screen is \"$row\", not \"$3\""; return 1; }
}
# A check inside a boot failed: say so and switch the PC off.
give_up() {  # MESSAGE
    fail "$1"
    kill "$qemu_pid" 2>/dev/null
    return 1
}
type_key() { printf '%s' "$1" >&5; }

# An unattended boot: the medium runs romburn, shows the result, and after
# a key (any status but 64) switches the PC off.
boot_auto() {  # NAME
    start_qemu "$1"
    expect 1 "romburn exit status: " && expect 1 "Press a key" && type_key x
    end_qemu "$1"
}

case $scenario in
    floppy-486-auto | floppy-pentium-auto)
        medium "$work/auto.img" --floppy --auto "QX200.BIN /SM" "$work/images/QX200.BIN"
        size=$(stat -c %s "$work/auto.img")
        [ "$size" -eq 1474560 ] || fail "the floppy image has $size bytes, not 1474560"
        cpu=486; [ "$scenario" = floppy-pentium-auto ] && cpu=pentium
        machine "$cpu" 16; from_floppy "$work/auto.img"
        boot_auto "$scenario"
        check_console "$scenario" default ;;
    cd-486-auto)
        medium "$work/auto.iso" --auto "QX200.BIN /SM" "$work/images/QX200.BIN" "$work/images/QX210.BIN"
        machine 486 16; from_cd "$work/auto.iso"
        boot_auto "$scenario"
        check_console "$scenario" default ;;
    usb-x86_64-auto)
        medium "$work/auto.iso" --auto "QX200.BIN /SM" "$work/images/QX200.BIN"
        from_usb_x86_64 "$work/auto.iso"
        boot_auto "$scenario"
        check_console "$scenario" default ;;
    floppy-486-menu)
        # QX200.BIN at the offered drive: the empty primary master is
        # refused, a wrong answer, then YES; the result waits for a key;
        # then OFF.
        medium "$work/menu.img" --floppy "$work/images/QX200.BIN"
        machine 486 16; from_floppy "$work/menu.img"
        qemu+=(-monitor "unix:$work/monitor,server,nowait")
        start_qemu "$scenario"
        expect 1 "Image number [1], or OFF" && type_line 1 &&
        expect 1 "Position [" && type_line 1 &&
        expect 1 "Nothing answers as an ATAPI drive at primary master" &&
        expect 2 "Position [" && type_line "" &&
        expect 1 "Type YES to start" && type_line no &&
        expect 2 "Image number [1], or OFF" && type_line 1 &&
        expect 3 "Position [" && type_line /SM &&
        expect 2 "Type YES to start" &&
        vga_row_is confirm 2 "The drive at secondary master (/SM): QEMU QEMU DVD-ROM" &&
        vga_row_is confirm 3 "  version  2.5+ now, 2.00 after the update" &&
        vga_row_is confirm 4 "  image    QX200.BIN on the floppy, 64 KB" &&
        vga_row_is confirm 5 "  time     usually under a minute: the drive writes its flash, then restarts" &&
        type_line yes &&
        expect 1 "romburn exit status: " && expect 1 "Press a key" &&
        { sleep 3; [ "$(count "Image number")" -eq 2 ] || fail "the result did not wait for a key"; } &&
        vga_row_is result 1 "The drive's firmware is unchanged: the drive does not take this update (it" &&
        vga_row_is result 9 "Flash Rom Write 41h ERR!!" &&
        vga_row_is result 19 "Press a key to go back to the start." &&
        type_key x &&
        expect 3 "Image number [1], or OFF" && type_line off
        end_qemu "$scenario"
        check_console "$scenario" default
        # The run's record, read back as any computer would read the floppy.
        mtype -i "$work/menu.img" ::ROMBURN.LOG >"$work/ROMBURN.LOG" 2>"$work/mtype.txt" ||
            fail "no ROMBURN.LOG on the floppy: $(cat "$work/mtype.txt")"
        for line in "drive:    secondary master (/SM), QEMU QEMU DVD-ROM, version 2.5+ before" \
                    "image:    QX200.BIN, 65536 bytes, byte sum 0xAAAD, version 2.00" \
                    "Flash Rom Write 41h ERR!!" "firmware: unchanged" "exit status: 65"; do
            grep -qxF -- "$line"$'\r' "$work/ROMBURN.LOG" || fail "ROMBURN.LOG lacks the line \"$line\""
        done
        [ "$(grep -c '^==== ROMBURN ' "$work/ROMBURN.LOG")" -eq 1 ] || fail "ROMBURN.LOG holds other than one run" ;;
    floppy-486-keys)
        # 300 keys typed during the run: they may end romburn's run (a key
        # ends its waits), but none of them answers what comes after it.
        medium "$work/keys.img" --floppy "$work/images/QX200.BIN"
        machine 486 16; from_floppy "$work/keys.img"
        start_qemu "$scenario"
        expect 1 "Image number [1], or OFF" && type_line 1 &&
        expect 1 "Position [" && type_line "" &&
        expect 1 "Type YES to start" && type_line YES &&
        expect 1 "romburn: do not switch off or press a key" &&
        type_key "$(printf 'k%.0s' $(seq 1 300))" &&
        expect 1 "romburn exit status: " && expect 1 "Press a key to go back" &&
        { sleep 3; [ "$(count "Image number")" -eq 1 ] || give_up "a key typed during the run ended the result"; } &&
        type_key x &&
        expect 2 "Image number [1], or OFF" &&
        { sleep 3; tail -c 200 "$console" | tr -d '\r' | grep -q 'or OFF to switch the PC off: $' ||
            give_up "the next question was answered by keys typed during the run: $(tail -c 80 "$console")"; } &&
        type_line off
        end_qemu "$scenario" ;;
    floppy-486-nlayout)
        # An image romburn takes in the N layout only (its standard ROM size
        # field asks for 128 KB): the list says so, the default word is the
        # drive's with N, and the run reads the N layout.
        "$mkimage" "$work/NLAYOUT.BIN" --size 65536 --drive QX --revision 4.00 --layout N >/dev/null || exit 1
        printf '\000\200' | dd of="$work/NLAYOUT.BIN" bs=1 seek=$((0xFFC6)) conv=notrunc 2>/dev/null || exit 1
        medium "$work/nlayout.img" --floppy "$work/NLAYOUT.BIN"
        machine 486 16; from_floppy "$work/nlayout.img"
        start_qemu "$scenario"
        expect 1 "NLAYOUT.BIN   version 4.00   64 KB  on the floppy (N layout only)" &&
        expect 1 "Image number [1], or OFF" && type_line "" &&
        expect 1 "Position [/SMN]: " && type_line "" &&
        expect 1 "NLAYOUT.BIN as romburn reads it with /SMN:" &&
        expect 1 "Type YES to start" && type_line YES &&
        expect 1 "romburn firmware: unchanged" && expect 1 "romburn exit status: 65" &&
        expect 1 "Press a key" && type_key x &&
        expect 2 "Image number [1], or OFF" && type_line off
        end_qemu "$scenario" ;;
    floppy-486-empty)
        # A floppy whose only image was deleted: no number is asked for,
        # only to look again or switch off.
        medium "$work/empty.img" --floppy "$work/images/QX200.BIN"
        mdel -i "$work/empty.img" ::QX200.BIN || fail "mdel on the floppy failed"
        machine 486 16; from_floppy "$work/empty.img"
        start_qemu "$scenario"
        expect 1 "none: copy an image file onto the floppy" &&
        expect 1 "Press Enter to look again, or type OFF" && type_line "" &&
        expect 2 "Press Enter to look again, or type OFF" && type_line off
        end_qemu "$scenario"
        [ "$(count "Image number")" -eq 0 ] || fail "an image number was asked for on an empty floppy" ;;
    floppy-486-mcopy)
        # The finished floppy holds QX200.BIN; QX210.BIN is copied on with
        # mcopy, as anyone would with any computer, and is the one run.
        medium "$work/mcopy.img" --floppy "$work/images/QX200.BIN"
        mcopy -i "$work/mcopy.img" "$work/images/QX210.BIN" ::QX210.BIN || fail "mcopy onto the floppy failed"
        machine 486 16; from_floppy "$work/mcopy.img"
        start_qemu "$scenario"
        expect 1 "Image number (1-2), or OFF" && type_line 2 &&
        expect 1 "Position [" && type_line /SM &&
        expect 1 "Type YES to start" && type_line YES &&
        expect 1 "romburn exit status: " && expect 1 "Press a key" && type_key x &&
        expect 2 "Image number (1-2), or OFF" && type_line OFF
        end_qemu "$scenario"
        check_console "$scenario" default ;;
    floppy-486-ram)
        # The least RAM, in whole MB, with which the --auto floppy boots and
        # gives QEMU's transcript and status 65 (8 MB must), and below it a
        # PC that says it has too little memory instead of going still:
        # every size boots side by side, each from a copy of the floppy.
        medium "$work/auto.img" --floppy --auto "QX200.BIN /SM" "$work/images/QX200.BIN"
        sizes=(16 12 10 9 8 7 6 5)
        for mb in "${sizes[@]}"; do
            (
                cp "$work/auto.img" "$work/ram-$mb.img" || exit 1
                # 16 MB must boot; a smaller PC that stops is given up after
                # 20 s, 2.5 times a boot that works, side by side, here.
                expect_seconds=20; [ "$mb" = 16 ] && expect_seconds=120
                machine 486 "$mb"; from_floppy "$work/ram-$mb.img"
                failures=0
                boot_auto "ram-$mb" 2>"$work/ram-$mb.stderr"
                console_text "ram-$mb"
                [ $failures -eq 0 ] && grep -qx 'romburn exit status: 65' "$work/ram-$mb.txt" && exit 0
                # It did not run: status 3 when the console says why.
                tr -d '\r' <"$work/ram-$mb.raw" | grep -qF 'Kernel panic - not syncing: System is deadlocked on memory' &&
                    exit 3
                exit 1
            ) >"$work/ram-$mb.log" 2>&1 &
            booting[mb]=$!
        done
        least='' gone=0 silent=()
        for mb in "${sizes[@]}"; do
            status=0; wait "${booting[mb]}" || status=$?
            if [ $status -eq 0 ] && [ $gone -eq 0 ]; then least=$mb; else gone=1; fi
            [ $status -eq 0 ] || [ $status -eq 3 ] || silent+=("$mb")
        done
        if [ -z "$least" ]; then
            fail "the floppy does not run at 16 MB (see $work/ram-16.log)"
        elif [ "$least" -gt 8 ]; then
            fail "the floppy does not run at 8 MB (see $work/ram-8.log)"
        fi
        [ ${#silent[@]} -eq 0 ] ||
            fail "with ${silent[*]} MB the floppy neither ran nor said it lacks memory (see $work/ram-MB.log)"
        [ -n "$least" ] && echo "least RAM that boots and runs: $least MB" ;;
    *) echo "run_boot.sh: unknown scenario $scenario" >&2; exit 2 ;;
esac
finish
