#!/bin/bash
# romburn-bootimage's command line: refusals with their exact message and
# exit status, before anything is fetched or written; the message that names
# the command adding the i386 architecture; --help and --version.
#
#   cli_test.sh BOOTIMAGE STATIC_EXECUTABLE WORK_DIR
#
# STATIC_EXECUTABLE is any static program (the build's romburn), standing in
# for busybox and romburn where a case needs them to pass.
# Runs with stand-ins for xorriso and dpkg on PATH and empty isolinux files,
# so it needs none of the medium's packages. Runs in a UTF-8 locale, where a
# character and a byte differ.
set -u
export LC_ALL=C.UTF-8
bootimage=$1 static=$2 work=$3
rm -rf "$work" && mkdir -p "$work/bin" "$work/isolinux" "$work/dir" "$work/a" "$work/b" "$work/cache" "$work/outdir" || exit 1

# The stand-ins: dpkg knows only amd64; xorriso fails unless XORRISO_WRITES
# is 1, and then writes a stand-in medium where its -o says, as the real one
# would (so a run that should have been refused shows where it wrote).
cat >"$work/bin/dpkg" <<'EOF'
#!/bin/sh
case $1 in
    --print-architecture) echo amd64 ;;
    --print-foreign-architectures) ;;
    *) exit 2 ;;
esac
EOF
cat >"$work/bin/xorriso" <<'EOF'
#!/bin/sh
if [ "${XORRISO_WRITES:-0}" = 1 ]; then
    while [ $# -gt 0 ]; do
        [ "$1" = -o ] && { printf 'medium' >"$2"; exit 0; }
        shift
    done
fi
echo "xorriso was run" >&2
exit 1
EOF
chmod 755 "$work/bin/dpkg" "$work/bin/xorriso"
: >"$work/isolinux/isolinux.bin"
: >"$work/isolinux/isohdpfx.bin"
: >"$work/isolinux/ldlinux.c32"
printf 'image' >"$work/QX200.BIN"
printf 'image' >"$work/NEWFW2000.BIN"
printf 'image' >"$work/a/SAME.BIN"
printf 'image' >"$work/b/same.bin"
printf 'image' >"$work/A B.BIN"
printf 'not a kernel' >"$work/not-a-kernel"
printf 'image' >"$work/ÄÄÄÄÄÄÄÄ.BIN"
printf 'image' >"$work/"$'\xC4'".BIN"
printf 'image' >"$work/-h"
mkfifo "$work/fifo" || exit 1

export PATH="$work/bin:$PATH" ROMBURN_CACHE="$work/cache"
export ROMBURN_ISOLINUX_DIR="$work/isolinux" ROMBURN_SYSLINUX_MODULES="$work/isolinux"
try_usage="Try 'romburn-bootimage --help'."
w=$work

failures=0
# One case: NAME, the expected exit status, the expected standard error
# (exact), then the arguments. Every refused run writes no image.
check() {
    local name=$1 want_status=$2 want_err=$3; shift 3
    rm -f "$work/out.iso"
    "$bootimage" "$@" >"$work/stdout" 2>"$work/stderr"
    local status=$?
    local bad=0
    if [ $status -ne "$want_status" ]; then
        echo "FAILED [$name]: exit status $status, expected $want_status" >&2; bad=1
    fi
    if [ "$(cat "$work/stderr")" != "$want_err" ]; then
        echo "FAILED [$name]: standard error differs (expected, then actual):" >&2
        printf '%s\n' "$want_err" >&2; echo "---" >&2; cat "$work/stderr" >&2; bad=1
    fi
    if [ -s "$work/stdout" ]; then echo "FAILED [$name]: wrote to standard output:" >&2; cat "$work/stdout" >&2; bad=1; fi
    if [ -e "$work/out.iso" ]; then echo "FAILED [$name]: wrote $work/out.iso" >&2; bad=1; fi
    if compgen -G "$work/.out.iso.*" >/dev/null; then echo "FAILED [$name]: left a partial image" >&2; bad=1; fi
    failures=$((failures + bad))
    [ $bad -eq 0 ] && echo "ok [$name]"
}

check no-arguments 2 "romburn-bootimage: no output image: give -o OUT.iso
$try_usage"
check no-image 2 "romburn-bootimage: no firmware image given
$try_usage" -o "$w/out.iso"
check unknown-option 2 "romburn-bootimage: unknown option --size
$try_usage" --size 1 -o "$w/out.iso" "$w/QX200.BIN"
check option-without-value 2 "romburn-bootimage: --kernel needs a value
$try_usage" -o "$w/out.iso" "$w/QX200.BIN" --kernel
check empty-auto 2 "romburn-bootimage: --auto needs the words for romburn, such as \"NEWFW200.BIN /SM\"
$try_usage" --auto " " -o "$w/out.iso" "$w/QX200.BIN"
check base-name-13-characters 1 "romburn-bootimage: $w/NEWFW2000.BIN: the base name NEWFW2000.BIN has 13 bytes; romburn takes at most 12 (a DOS name such as NEWFW200.BIN): rename the file" \
    -o "$w/out.iso" "$w/QX200.BIN" "$w/NEWFW2000.BIN"
check directory 1 "romburn-bootimage: $w/dir: not a regular file" -o "$w/out.iso" "$w/dir"
check missing-file 1 "romburn-bootimage: $w/NOFILE.BIN: no such file" -o "$w/out.iso" "$w/NOFILE.BIN"
check device 1 "romburn-bootimage: /dev/null: not a regular file" -o "$w/out.iso" /dev/null
check same-base-name 1 "romburn-bootimage: $w/b/same.bin: an image named same.bin is already on the medium ($w/a/SAME.BIN)" \
    -o "$w/out.iso" "$w/a/SAME.BIN" "$w/b/same.bin"
check blank-in-name 1 "romburn-bootimage: $w/A B.BIN: the base name holds a blank or a control character: rename the file" \
    -o "$w/out.iso" "$w/A B.BIN"
check no-i386-architecture 1 "romburn-bootimage: dpkg does not know the i386 architecture, so the 32-bit kernel (linux-image-686:i386) cannot be fetched.
Add it once, as root, with:  dpkg --add-architecture i386 && apt-get update
(or give the file yourself with --kernel)" -o "$w/out.iso" "$w/QX200.BIN"
check no-i386-for-busybox 1 "romburn-bootimage: dpkg does not know the i386 architecture, so the 32-bit busybox (busybox-static:i386) cannot be fetched.
Add it once, as root, with:  dpkg --add-architecture i386 && apt-get update
(or give the file yourself with --busybox)" --kernel "$w/not-a-kernel" -o "$w/out.iso" "$w/QX200.BIN"
check not-a-kernel 1 "romburn-bootimage: $w/not-a-kernel: not a Linux x86 boot image (bzImage)" \
    --kernel "$w/not-a-kernel" --busybox /bin/sh --romburn /bin/sh -o "$w/out.iso" "$w/QX200.BIN"

# A kernel file only needs the boot protocol's "HdrS" at 0x202 to pass.
head -c 514 /dev/zero >"$w/kernel" && printf 'HdrS' >>"$w/kernel"
dynamic=$(readlink -f /bin/sh)
check dynamic-busybox 1 "romburn-bootimage: /bin/sh: not a static executable (the medium has no libraries)" \
    --kernel "$w/kernel" --busybox /bin/sh --romburn /bin/sh -o "$w/out.iso" "$w/QX200.BIN"
check dynamic-romburn 1 "romburn-bootimage: $dynamic: not a static executable (the medium has no libraries)" \
    --kernel "$w/kernel" --busybox "$static" --romburn "$dynamic" -o "$w/out.iso" "$w/QX200.BIN"
check missing-romburn 1 "romburn-bootimage: $w/nothing: no readable romburn" \
    --kernel "$w/kernel" --busybox "$static" --romburn "$w/nothing" -o "$w/out.iso" "$w/QX200.BIN"
check missing-output-folder 1 "romburn-bootimage: $w/nowhere/out.iso: the folder $w/nowhere does not exist" \
    --kernel "$w/kernel" --busybox "$static" --romburn "$static" -o "$w/nowhere/out.iso" "$w/QX200.BIN"

# Image names: printable ASCII, at most 12 bytes, no leading '-'. Each of
# these passes every later stage, and xorriso writes a medium if reached.
export XORRISO_WRITES=1
ingredients=(--kernel "$w/kernel" --busybox "$static" --romburn "$static")
not_ascii="the base name holds a byte outside printable ASCII; romburn takes a DOS name such as NEWFW200.BIN: rename the file"
check name-12-characters-20-bytes 1 "romburn-bootimage: $w/ÄÄÄÄÄÄÄÄ.BIN: $not_ascii" \
    "${ingredients[@]}" -o "$w/out.iso" "$w/QX200.BIN" "$w/ÄÄÄÄÄÄÄÄ.BIN"
check name-with-latin1-byte 1 "romburn-bootimage: $w/"$'\xC4'".BIN: $not_ascii" \
    "${ingredients[@]}" -o "$w/out.iso" "$w/"$'\xC4'".BIN"
check name-starting-with-hyphen 1 "romburn-bootimage: $w/-h: the base name -h starts with '-', which romburn reads as an option: rename the file" \
    "${ingredients[@]}" -o "$w/out.iso" "$w/QX200.BIN" "$w/-h"

# OUT: a file, never a folder (the medium would be hidden inside it) nor an
# existing device or FIFO (a stick is written from the finished file).
folder_note="-o names the image file to write, such as"
check output-folder 1 "romburn-bootimage: $w/outdir: a folder; $folder_note $w/outdir/romburn.iso" \
    "${ingredients[@]}" -o "$w/outdir" "$w/QX200.BIN"
check output-folder-slash 1 "romburn-bootimage: $w/outdir/: a folder; $folder_note $w/outdir/romburn.iso" \
    "${ingredients[@]}" -o "$w/outdir/" "$w/QX200.BIN"
check output-absent-folder-slash 1 "romburn-bootimage: $w/newdir/: a folder; $folder_note $w/newdir/romburn.iso" \
    "${ingredients[@]}" -o "$w/newdir/" "$w/QX200.BIN"
check output-dot 1 "romburn-bootimage: $w/.: a folder; $folder_note $w/./romburn.iso" \
    "${ingredients[@]}" -o "$w/." "$w/QX200.BIN"
not_regular() {
    printf '%s' "romburn-bootimage: $1: exists and is not a regular file; romburn-bootimage writes the medium to a file only.
To put it on a USB stick, write a file and copy it onto the device:
  romburn-bootimage -o romburn.iso ...  &&  dd if=romburn.iso of=$1 bs=1M conv=fsync   (or cp romburn.iso $1)"
}
check output-fifo 1 "$(not_regular "$w/fifo")" "${ingredients[@]}" -o "$w/fifo" "$w/QX200.BIN"
[ -p "$w/fifo" ] || { echo "FAILED [output-fifo]: the FIFO was replaced" >&2; failures=$((failures + 1)); }
# A device node of the null device's numbers stands for a stick (root only).
if mknod "$w/device" c 1 3 2>/dev/null; then
    check output-device 1 "$(not_regular "$w/device")" "${ingredients[@]}" -o "$w/device" "$w/QX200.BIN"
    [ -c "$w/device" ] || { echo "FAILED [output-device]: the device node was replaced" >&2; failures=$((failures + 1)); }
else
    echo "ok [output-device] not run: mknod needs root"
fi
[ -z "$(ls -A "$w/outdir")" ] || { echo "FAILED: a refused run wrote into $w/outdir" >&2; failures=$((failures + 1)); }
[ ! -e "$w/newdir" ] || { echo "FAILED: a refused run created $w/newdir" >&2; failures=$((failures + 1)); }
[ -z "$(find "$w" -maxdepth 2 -name '.*.??????')" ] || { echo "FAILED: a refused run left a partial image" >&2; failures=$((failures + 1)); }
unset XORRISO_WRITES
[ -z "$(ls -A "$w/cache")" ] || { echo "FAILED: a refused run wrote into the cache" >&2; failures=$((failures + 1)); }

# --help and --version: standard output, status 0.
"$bootimage" --help >"$w/help" 2>&1
status=$?
if [ $status -ne 0 ] || [ "$(head -n 1 "$w/help")" != "Usage: romburn-bootimage [OPTIONS] -o OUT.iso IMAGE.BIN [IMAGE.BIN...]" ]; then
    echo "FAILED [help]: status $status, text:" >&2; cat "$w/help" >&2; failures=$((failures + 1))
else
    for option in --auto --kernel --busybox --romburn --output --version ROMBURN_CACHE; do
        grep -q -- "$option" "$w/help" || { echo "FAILED [help]: $option not described" >&2; failures=$((failures + 1)); }
    done
    echo "ok [help]"
fi
version=$("$bootimage" --version)
if [[ $? -ne 0 || ! $version =~ ^romburn-bootimage\ [^\ ]+$ ]]; then
    echo "FAILED [version]: \"$version\"" >&2; failures=$((failures + 1))
else
    echo "ok [version] $version"
fi

[ $failures -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all command line checks match"
