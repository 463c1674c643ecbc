#!/bin/bash
# romburn-bootimage's command line: refusals with their exact message and
# exit status, before anything is written (bad options, the output, the
# images' names, an image romburn refuses, --auto naming an image the medium
# lacks, a kernel or program that cannot boot); --help and --version.
#
#   cli_test.sh BOOTIMAGE MKIMAGE STATIC_EXECUTABLE WORK_DIR SAMPLE_MKIMAGE
#
# MKIMAGE is the suite's unmarked-image (romburn-mkimage's command line, no
# sample mark), for images a medium takes; SAMPLE_MKIMAGE is romburn-mkimage,
# whose marked samples no medium takes.
# STATIC_EXECUTABLE is any static 64-bit program (the build's romburn): a
# medium program that no 486 runs. Runs with stand-ins for xorriso, mformat,
# mcopy and syslinux on PATH that fail when reached, and empty isolinux
# files, so it needs none of the medium's packages. Runs in a UTF-8 locale,
# where a character and a byte differ.
set -u
export LC_ALL=C.UTF-8
bootimage=$1 mkimage=$2 static=$3 work=$4 sample_mkimage=$5
rm -rf "$work" && mkdir -p "$work/bin" "$work/isolinux" "$work/dir" "$work/a" "$work/b" "$work/outdir" || exit 1

# The stand-ins: mformat, mcopy, mmd and syslinux must never be reached;
# xorriso fails unless XORRISO_WRITES is 1, and then writes a stand-in
# medium where its -o says, as the real one would (so a run that should
# have been refused shows where it wrote).
for tool in mformat mcopy mmd syslinux; do
    printf '#!/bin/sh\necho "%s was run" >&2\nexit 1\n' "$tool" >"$work/bin/$tool"
    chmod 755 "$work/bin/$tool"
done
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
chmod 755 "$work/bin/xorriso"
: >"$work/isolinux/isolinux.bin"
: >"$work/isolinux/isohdpfx.bin"
: >"$work/isolinux/ldlinux.c32"
image() { "$mkimage" "$1" --size 65536 --drive QX --revision 2.00 >/dev/null || exit 1; }
image "$work/QX200.BIN"
image "$work/NEWFW2000.BIN"
image "$work/a/SAME.BIN"
image "$work/b/same.bin"
image "$work/A B.BIN"
image "$work/ÄÄÄÄÄÄÄÄ.BIN"
image "$work/"$'\xC4'".BIN"
image "$work/-h"
"$sample_mkimage" "$work/SAMPLE.BIN" --size 65536 --drive QX --revision 2.00 >/dev/null || exit 1
# Seed 2: romburn-info refuses it in the standard layout (the byte sum) and
# takes it as /SMN.
"$sample_mkimage" "$work/SAMPLEN.BIN" --size 65536 --layout N --seed 2 >/dev/null || exit 1
mkfifo "$work/fifo" || exit 1
# 1,000 bytes of no image.
head -c 1000 /dev/zero | tr '\0' 'J' >"$work/JUNK.BIN"
# An image's size, but one byte repeated: a blank chip, an erased one.
head -c 65536 /dev/zero >"$work/ZEROS.BIN"
head -c 131072 /dev/zero | tr '\0' '\377' >"$work/ERASED.BIN"
# 17 images of 128 KB: more than an ISO may carry into a 16 MB PC.
many=()
for k in $(seq 1 17); do
    "$mkimage" "$work/MANY$k.BIN" --size 131072 --drive QX --revision 2.10 >/dev/null || exit 1
    many+=("$work/MANY$k.BIN")
done
printf 'not a kernel' >"$work/not-a-kernel"
# A kernel as far as the tool looks: the boot protocol's "HdrS" at 0x202.
head -c 514 /dev/zero >"$work/kernel" && printf 'HdrS' >>"$work/kernel"

export PATH="$work/bin:$PATH"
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

k=(--kernel "$w/kernel")
check no-arguments 2 "romburn-bootimage: no output image: give -o OUT
$try_usage"
check no-image 2 "romburn-bootimage: no firmware image given
$try_usage" -o "$w/out.iso"
check unknown-option 2 "romburn-bootimage: unknown option --size
$try_usage" --size 1 -o "$w/out.iso" "$w/QX200.BIN"
check option-without-value 2 "romburn-bootimage: --program needs a value
$try_usage" -o "$w/out.iso" "$w/QX200.BIN" --program
check empty-auto 2 "romburn-bootimage: --auto needs the words for romburn, such as \"NEWFW200.BIN /SM\"
$try_usage" --auto " " -o "$w/out.iso" "$w/QX200.BIN"
check missing-output-folder 1 "romburn-bootimage: $w/nowhere/out.iso: the folder $w/nowhere does not exist" \
    -o "$w/nowhere/out.iso" "$w/QX200.BIN"
check base-name-13-characters 1 "romburn-bootimage: $w/NEWFW2000.BIN: the base name NEWFW2000.BIN has 13 bytes; romburn takes at most 12 (a DOS name such as NEWFW200.BIN): rename the file" \
    -o "$w/out.iso" "$w/QX200.BIN" "$w/NEWFW2000.BIN"
check directory 1 "romburn-bootimage: $w/dir: not a regular file" -o "$w/out.iso" "$w/dir"
check missing-file 1 "romburn-bootimage: $w/NOFILE.BIN: no such file" -o "$w/out.iso" "$w/NOFILE.BIN"
check device 1 "romburn-bootimage: /dev/null: not a regular file" -o "$w/out.iso" /dev/null
check same-base-name 1 "romburn-bootimage: $w/b/same.bin: an image named same.bin is already on the medium ($w/a/SAME.BIN)" \
    --floppy -o "$w/out.iso" "$w/a/SAME.BIN" "$w/b/same.bin"
check blank-in-name 1 "romburn-bootimage: $w/A B.BIN: the base name holds a blank or a control character: rename the file" \
    -o "$w/out.iso" "$w/A B.BIN"
for medium in iso floppy; do
    flag=(); [ $medium = floppy ] && flag=(--floppy)
    check "junk-image-$medium" 1 "romburn-bootimage: $w/JUNK.BIN: not an image: 1000 bytes (an image has 65536 or 131072)" \
        "${flag[@]}" "${k[@]}" --program "$static" -o "$w/out.iso" "$w/QX200.BIN" "$w/JUNK.BIN"
    check "zeros-image-$medium" 1 "romburn-bootimage: $w/ZEROS.BIN: not an image: all zeros" \
        "${flag[@]}" "${k[@]}" --program "$static" -o "$w/out.iso" "$w/QX200.BIN" "$w/ZEROS.BIN"
    check "erased-image-$medium" 1 "romburn-bootimage: $w/ERASED.BIN: not an image: every byte is FFh" \
        "${flag[@]}" "${k[@]}" --program "$static" -o "$w/out.iso" "$w/ERASED.BIN"
    # --auto takes exactly an image and at most one position word: with a
    # third word romburn would drop /SS and write the secondary master.
    check "auto-third-word-$medium" 2 "romburn-bootimage: --auto \"QX200.BIN /SS now\" has 3 words: give an image's name and at most one position word (/PM, /PS, /SM or /SS, with N added for the N layout); with more words romburn ignores the position and writes the secondary master
$try_usage" "${flag[@]}" --auto "QX200.BIN /SS now" -o "$w/out.iso" "$w/QX200.BIN"
    check "auto-longer-than-the-medium-reads-$medium" 2 "romburn-bootimage: --auto is 132 characters long; the medium takes at most 80
$try_usage" "${flag[@]}" --auto "QX200.BIN$(printf '%120s' '')/SS" -o "$w/out.iso" "$w/QX200.BIN"
    check "auto-position-first-$medium" 2 "romburn-bootimage: --auto: QX200.BIN is not a position word (/PM, /PS, /SM or /SS, with N added for the N layout)
$try_usage" "${flag[@]}" --auto "/SM QX200.BIN" -o "$w/out.iso" "$w/QX200.BIN"
    check "auto-position-alone-$medium" 1 "romburn-bootimage: --auto names /SM, which is not among the images on the medium (QX200.BIN)" \
        "${flag[@]}" --auto "/SM" -o "$w/out.iso" "$w/QX200.BIN"
    check "auto-no-position-word-$medium" 2 "romburn-bootimage: --auto: /SX is not a position word (/PM, /PS, /SM or /SS, with N added for the N layout)
$try_usage" "${flag[@]}" --auto "QX200.BIN /SX" -o "$w/out.iso" "$w/QX200.BIN"
    check "auto-names-no-image-$medium" 1 "romburn-bootimage: --auto names QX300.BIN, which is not among the images on the medium (QX200.BIN)" \
        "${flag[@]}" --auto "QX300.BIN /SM" -o "$w/out.iso" "$w/QX200.BIN"
    # The image is QX200.BIN; romburn would not open qx200.bin.
    check "auto-names-other-case-$medium" 1 "romburn-bootimage: --auto names qx200.bin, which is not among the images on the medium (QX200.BIN)" \
        "${flag[@]}" --auto "qx200.bin /SM" -o "$w/out.iso" "$w/QX200.BIN"
done
# A sample from romburn-mkimage is never put on a medium, first or after an
# image the medium takes, and before the kernel and program are looked at.
sample_refusal="romburn-bootimage: $w/SAMPLE.BIN: a sample image made by romburn-mkimage, not firmware for any drive; a medium carries only the drive maker's firmware file"
check sample-image-iso 1 "$sample_refusal" "${k[@]}" --program "$static" -o "$w/out.iso" "$w/QX200.BIN" "$w/SAMPLE.BIN"
check sample-image-floppy 1 "$sample_refusal" --floppy --auto "SAMPLE.BIN" -o "$w/out.iso" "$w/SAMPLE.BIN"
# In the N layout too, whichever layout romburn-info takes it in.
check sample-image-n-layout 1 "romburn-bootimage: $w/SAMPLEN.BIN: a sample image made by romburn-mkimage, not firmware for any drive; a medium carries only the drive maker's firmware file" \
    "${k[@]}" --program "$static" -o "$w/out.iso" "$w/SAMPLEN.BIN"
check iso-beyond-16-mb 1 "romburn-bootimage: the images hold 2228224 bytes together; an ISO medium carries at most 2097152 (2 MB), so that a PC with 16 MB can start it: leave some out, or make several media" \
    "${k[@]}" --program "$static" -o "$w/out.iso" "${many[@]}"
check not-a-kernel 1 "romburn-bootimage: $w/not-a-kernel: not a Linux x86 boot image (bzImage)" \
    --kernel "$w/not-a-kernel" --program "$static" -o "$w/out.iso" "$w/QX200.BIN"
dynamic=$(readlink -f /bin/sh)
check dynamic-program 1 "romburn-bootimage: $dynamic: not a static 32-bit x86 executable (the medium has no libraries)" \
    "${k[@]}" --program "$dynamic" -o "$w/out.iso" "$w/QX200.BIN"
check 64-bit-program 1 "romburn-bootimage: $static: not a static 32-bit x86 executable (the medium has no libraries)" \
    --floppy "${k[@]}" --program "$static" -o "$w/out.iso" "$w/QX200.BIN"
check missing-program 1 "romburn-bootimage: $w/nothing: no readable program" \
    "${k[@]}" --program "$w/nothing" -o "$w/out.iso" "$w/QX200.BIN"

# Image names: printable ASCII, at most 12 bytes, no leading '-'. The names
# are checked before the program, so a run that missed one would end on the
# 64-bit program instead, with another message.
export XORRISO_WRITES=1
ingredients=(--kernel "$w/kernel" --program "$static")
not_ascii="the base name holds a byte outside printable ASCII; romburn takes a DOS name such as NEWFW200.BIN: rename the file"
check name-12-characters-20-bytes 1 "romburn-bootimage: $w/ÄÄÄÄÄÄÄÄ.BIN: $not_ascii" \
    "${ingredients[@]}" -o "$w/out.iso" "$w/QX200.BIN" "$w/ÄÄÄÄÄÄÄÄ.BIN"
check name-with-latin1-byte 1 "romburn-bootimage: $w/"$'\xC4'".BIN: $not_ascii" \
    --floppy "${ingredients[@]}" -o "$w/out.iso" "$w/"$'\xC4'".BIN"
check name-starting-with-hyphen 1 "romburn-bootimage: $w/-h: the base name -h starts with '-', which romburn reads as an option: rename the file" \
    "${ingredients[@]}" -o "$w/out.iso" "$w/QX200.BIN" "$w/-h"

# OUT: a file, never a folder (the medium would be hidden inside it) nor an
# existing device or FIFO (a floppy or a stick is written from the file).
folder_note="-o names the image file to write, such as"
check output-folder 1 "romburn-bootimage: $w/outdir: a folder; $folder_note $w/outdir/romburn.iso" \
    "${ingredients[@]}" -o "$w/outdir" "$w/QX200.BIN"
check output-folder-floppy 1 "romburn-bootimage: $w/outdir: a folder; $folder_note $w/outdir/romburn.img" \
    --floppy "${ingredients[@]}" -o "$w/outdir" "$w/QX200.BIN"
check output-folder-slash 1 "romburn-bootimage: $w/outdir/: a folder; $folder_note $w/outdir/romburn.iso" \
    "${ingredients[@]}" -o "$w/outdir/" "$w/QX200.BIN"
check output-absent-folder-slash 1 "romburn-bootimage: $w/newdir/: a folder; $folder_note $w/newdir/romburn.iso" \
    "${ingredients[@]}" -o "$w/newdir/" "$w/QX200.BIN"
check output-dot 1 "romburn-bootimage: $w/.: a folder; $folder_note $w/./romburn.iso" \
    "${ingredients[@]}" -o "$w/." "$w/QX200.BIN"
not_regular() {  # OUT [--floppy]
    if [ "${2:-}" = --floppy ]; then
        printf '%s' "romburn-bootimage: $1: exists and is not a regular file; romburn-bootimage writes the medium to a file only.
To put it on a floppy, write a file and copy it onto the device:
  romburn-bootimage --floppy -o romburn.img ...  &&  dd if=romburn.img of=$1 bs=18k conv=fsync   (or cp romburn.img $1)"
    else
        printf '%s' "romburn-bootimage: $1: exists and is not a regular file; romburn-bootimage writes the medium to a file only.
To put it on a USB stick, write a file and copy it onto the device:
  romburn-bootimage -o romburn.iso ...  &&  dd if=romburn.iso of=$1 bs=1M conv=fsync   (or cp romburn.iso $1)"
    fi
}
check output-fifo 1 "$(not_regular "$w/fifo")" "${ingredients[@]}" -o "$w/fifo" "$w/QX200.BIN"
[ -p "$w/fifo" ] || { echo "FAILED [output-fifo]: the FIFO was replaced" >&2; failures=$((failures + 1)); }
check output-null-floppy 1 "$(not_regular /dev/null --floppy)" --floppy "${ingredients[@]}" -o /dev/null "$w/QX200.BIN"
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

# --help and --version: standard output, status 0.
"$bootimage" --help >"$w/help" 2>&1
status=$?
if [ $status -ne 0 ] || [ "$(head -n 1 "$w/help")" != "Usage: romburn-bootimage [OPTIONS] -o OUT IMAGE.BIN [IMAGE.BIN...]" ]; then
    echo "FAILED [help]: status $status, text:" >&2; cat "$w/help" >&2; failures=$((failures + 1))
else
    for option in --floppy --auto --kernel --program --output --version; do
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
