#!/bin/bash
# romburn-bootimage's command line: refusals with their exact message and
# exit status, before anything is written (bad options, the output, the
# images' names, an image romburn refuses, --auto naming an image the medium
# lacks, a kernel or program that cannot boot); --help and --version.
#
#   cli_test.sh BOOTIMAGE MKIMAGE STATIC_EXECUTABLE WORK_DIR
#
# STATIC_EXECUTABLE is any static 64-bit program (the build's romburn): a
# medium program that no 486 runs. Runs with stand-ins for xorriso, mformat,
# mcopy and syslinux on PATH that fail when reached, and empty isolinux
# files, so it needs none of the medium's packages.
set -u
bootimage=$1 mkimage=$2 static=$3 work=$4
rm -rf "$work" && mkdir -p "$work/bin" "$work/isolinux" "$work/dir" "$work/a" "$work/b" || exit 1

# The stand-ins: none of the writing tools may be reached.
for tool in xorriso mformat mcopy syslinux; do
    printf '#!/bin/sh\necho "%s was run" >&2\nexit 1\n' "$tool" >"$work/bin/$tool"
    chmod 755 "$work/bin/$tool"
done
: >"$work/isolinux/isolinux.bin"
: >"$work/isolinux/isohdpfx.bin"
: >"$work/isolinux/ldlinux.c32"
image() { "$mkimage" "$1" --size 65536 --drive QX --revision 2.00 >/dev/null || exit 1; }
image "$work/QX200.BIN"
image "$work/NEWFW2000.BIN"
image "$work/a/SAME.BIN"
image "$work/b/same.bin"
image "$work/A B.BIN"
image "$work/-QX.BIN"
image "$work/$(printf 'QX\xc9.BIN')"
# 1,000 bytes of no image: no drive code romburn knows.
head -c 1000 /dev/zero | tr '\0' 'J' >"$work/JUNK.BIN"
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
check output-a-folder 1 "romburn-bootimage: $w/dir: a folder; give the file to write" --floppy -o "$w/dir" "$w/QX200.BIN"
check missing-output-folder 1 "romburn-bootimage: $w/nowhere/out.iso: the folder $w/nowhere does not exist" \
    -o "$w/nowhere/out.iso" "$w/QX200.BIN"
check output-a-device 1 "romburn-bootimage: /dev/null: not a regular file" -o /dev/null "$w/QX200.BIN"
check base-name-13-characters 1 "romburn-bootimage: $w/NEWFW2000.BIN: the base name NEWFW2000.BIN has 13 characters; romburn takes at most 12 (a DOS name such as NEWFW200.BIN): rename the file" \
    -o "$w/out.iso" "$w/QX200.BIN" "$w/NEWFW2000.BIN"
check directory 1 "romburn-bootimage: $w/dir: not a regular file" -o "$w/out.iso" "$w/dir"
check missing-file 1 "romburn-bootimage: $w/NOFILE.BIN: no such file" -o "$w/out.iso" "$w/NOFILE.BIN"
check device 1 "romburn-bootimage: /dev/null: not a regular file" -o "$w/out.iso" /dev/null
check same-base-name 1 "romburn-bootimage: $w/b/same.bin: an image named same.bin is already on the medium ($w/a/SAME.BIN)" \
    --floppy -o "$w/out.iso" "$w/a/SAME.BIN" "$w/b/same.bin"
check blank-in-name 1 "romburn-bootimage: $w/A B.BIN: the base name holds a blank, a control character or a letter outside ASCII: rename the file" \
    -o "$w/out.iso" "$w/A B.BIN"
check letter-outside-ascii 1 "romburn-bootimage: $w/$(printf 'QX\xc9.BIN'): the base name holds a blank, a control character or a letter outside ASCII: rename the file" \
    --floppy -o "$w/out.iso" "$w/$(printf 'QX\xc9.BIN')"
check leading-dash 1 "romburn-bootimage: $w/-QX.BIN: the base name starts with '-', which romburn would take for an option: rename the file" \
    -o "$w/out.iso" "$w/-QX.BIN"
for medium in iso floppy; do
    flag=(); [ $medium = floppy ] && flag=(--floppy)
    check "junk-image-$medium" 1 "romburn-bootimage: $w/JUNK.BIN: romburn refuses this image: Different type drive." \
        "${flag[@]}" "${k[@]}" --program "$static" -o "$w/out.iso" "$w/QX200.BIN" "$w/JUNK.BIN"
    check "auto-names-no-image-$medium" 1 "romburn-bootimage: --auto names QX300.BIN, which is not among the images on the medium (QX200.BIN)" \
        "${flag[@]}" --auto "QX300.BIN /SM" -o "$w/out.iso" "$w/QX200.BIN"
done
check not-a-kernel 1 "romburn-bootimage: $w/not-a-kernel: not a Linux x86 boot image (bzImage)" \
    --kernel "$w/not-a-kernel" --program "$static" -o "$w/out.iso" "$w/QX200.BIN"
dynamic=$(readlink -f /bin/sh)
check dynamic-program 1 "romburn-bootimage: $dynamic: not a static 32-bit x86 executable (the medium has no libraries)" \
    "${k[@]}" --program "$dynamic" -o "$w/out.iso" "$w/QX200.BIN"
check 64-bit-program 1 "romburn-bootimage: $static: not a static 32-bit x86 executable (the medium has no libraries)" \
    --floppy "${k[@]}" --program "$static" -o "$w/out.iso" "$w/QX200.BIN"
check missing-program 1 "romburn-bootimage: $w/nothing: no readable program" \
    "${k[@]}" --program "$w/nothing" -o "$w/out.iso" "$w/QX200.BIN"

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
