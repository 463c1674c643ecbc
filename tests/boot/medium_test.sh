#!/bin/bash
# What romburn-bootimage puts on the media, read back without booting them:
# the floppy (1,474,560 bytes, FAT12, SYSLINUX, its configuration, the
# kernel, the initramfs, the images as files in its root), the ISO (the
# isohybrid MBR, the El Torito record, isolinux and its configuration, the
# kernel, the initramfs with the images), and in each initramfs /init (the
# medium's program) and /auto (the --auto words). Then the room on a
# floppy with the real kernel: one 128 KB image or two 64 KB images fit,
# and too many images are refused by name. Paths that begin with '-' (-o
# --version, an image in a folder -foo) are written as the files they name,
# and a full file system is named as the cause, with nothing left behind.
# Last, each medium written twice from the same inputs is the same bytes,
# dated to the release date, and the kernel names no build machine.
#
#   medium_test.sh BOOTIMAGE MKIMAGE PROGRAM KERNEL WORK_DIR CHANGELOG
#
# PROGRAM and KERNEL are the medium's i486 program and kernel of this build;
# MKIMAGE is the suite's unmarked-image (romburn-mkimage's command line, no
# sample mark), as romburn-bootimage refuses a marked sample; CHANGELOG the
# project's Debian changelog (its newest entry's date is the release date).
# Exit 77 without xorriso, isolinux, mtools or syslinux (unless
# ROMBURN_REQUIRE_QEMU=1, then 1).
set -u
bootimage=$1 mkimage=$2 program=$3 kernel=$4 work=$5 changelog=$6

missing() {
    if [ "${ROMBURN_REQUIRE_QEMU:-0}" = 1 ]; then
        echo "FAILED: $1, and ROMBURN_REQUIRE_QEMU=1 requires the boot medium checks" >&2
        exit 1
    fi
    echo "SKIPPED: boot medium contents not checked: $1"
    exit 77
}
for tool in xorriso:xorriso cpio:cpio xz:xz-utils mcopy:mtools mdir:mtools syslinux:syslinux; do
    command -v "${tool%%:*}" >/dev/null || missing "${tool%%:*} not found (install ${tool#*:})"
done
[ -r /usr/lib/ISOLINUX/isohdpfx.bin ] || missing "no isolinux (install isolinux)"
[ -r /usr/lib/syslinux/modules/bios/ldlinux.c32 ] || missing "no ldlinux.c32 (install syslinux-common)"

rm -rf "$work" && mkdir -p "$work/in/sub" || exit 1
"$mkimage" "$work/in/QX200.BIN" --size 65536 --drive QX --revision 2.00 >/dev/null || exit 1
"$mkimage" "$work/in/sub/n128k.bin" --size 131072 --drive QX --revision 2.10 --layout N >/dev/null || exit 1
# A kernel as far as the tool looks: the boot protocol's "HdrS" at 0x202.
{ head -c 514 /dev/zero; printf 'HdrS'; head -c 1000 /dev/urandom; } >"$work/kernel"
export MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1

failures=0
fail() { echo "FAILED [$1]: $2" >&2; failures=$((failures + 1)); }
same() {  # NAME EXPECTED_FILE ACTUAL_FILE
    cmp -s "$2" "$3" || fail "$1" "$3 differs from $2"
}

# The boot loader's configuration, the same on both media but for the paths
# and the line it shows before it loads.
boot_config() {  # KERNEL_PATH INITRD_PATH LOADING_LINE
    cat <<EOF
SERIAL 0 115200
SAY $3
DEFAULT romburn
PROMPT 0
TIMEOUT 0
LABEL romburn
  KERNEL $1
  INITRD $2
  APPEND console=tty0 console=ttyS0,115200n8 loglevel=1
EOF
}

# Unpacks an initramfs (xz as the kernel reads it: a CRC32 check) into
# NAME.root, its listing in NAME.list, the owners in NAME.owners.
read_initramfs() {  # NAME INITRD
    local name=$1 d=$work/$1
    xz --robot -lv "$2" 2>/dev/null | grep -q $'^file\t.*\tCRC32\t' ||
        fail "$name" "the initramfs is not xz with a CRC32 check"
    mkdir -p "$d.root"
    xz -dc "$2" >"$d.cpio" || { fail "$name" "the initramfs is not xz"; return 1; }
    (cd "$d.root" && cpio -id --quiet --no-absolute-filenames <"$d.cpio") || { fail "$name" "the initramfs is no cpio archive"; return 1; }
    cpio -it --quiet <"$d.cpio" | LC_ALL=C sort >"$d.list"
    cpio -itv --quiet <"$d.cpio" | awk '{ print $3 ":" $4 }' | sort -u >"$d.owners"
    [ "$(cat "$d.owners")" = "root:root" ] || fail "$name" "initramfs files not owned by root: $(tr '\n' ' ' <"$d.owners")"
    same "$name" "$program" "$d.root/init"
    [ -x "$d.root/init" ] || fail "$name" "/init is not executable"
}

# --- the ISO: --auto, two images from different folders ----------------------
"$bootimage" --auto "QX200.BIN /SM" --kernel "$work/kernel" --program "$program" \
    -o "$work/auto.iso" "$work/in/QX200.BIN" "$work/in/sub/n128k.bin" >"$work/auto.stdout" 2>"$work/auto.stderr" ||
    { fail iso "romburn-bootimage failed:"; cat "$work/auto.stderr" >&2; }
[ -s "$work/auto.stderr" ] && fail iso "notes on standard error: $(cat "$work/auto.stderr")"
# What it says it wrote: the file, its size, the images, the room left.
cat >"$work/auto.want-stdout" <<EOF
romburn-bootimage: wrote $work/auto.iso, a hybrid ISO image for a CD or a USB stick
romburn-bootimage: size: $(stat -c %s "$work/auto.iso" 2>/dev/null) bytes
romburn-bootimage: images on it: QX200.BIN (65536 bytes), n128k.bin (131072 bytes)
romburn-bootimage: free: none; the images are inside the ISO's initramfs (write a new medium to add one)
EOF
same iso "$work/auto.want-stdout" "$work/auto.stdout"
d=$work/auto
if xorriso -osirrox on -indev "$d.iso" -extract / "$d.iso.d" >"$d.xorriso.txt" 2>&1; then
    chmod -R u+w "$d.iso.d"
    # The isohybrid MBR: the boot signature and one partition (xorriso's
    # default type 0x17) that starts the stick at the ISO's first sector.
    [ "$(od -An -tx1 -j 510 -N 2 "$d.iso" | tr -d ' ')" = 55aa ] || fail iso "no MBR boot signature"
    [ "$(od -An -tx1 -j 450 -N 1 "$d.iso" | tr -d ' ')" = 17 ] || fail iso "no partition of type 0x17 in the MBR"
    [ "$(od -An -tu4 -j 454 -N 4 "$d.iso" | tr -d ' ')" = 0 ] || fail iso "the partition does not start at sector 0"
    xorriso -indev "$d.iso" -report_el_torito plain 2>/dev/null >"$d.eltorito"
    grep -Eq '^El Torito boot img : +1 +BIOS +y +none' "$d.eltorito" || fail iso "no bootable BIOS El Torito image"
    grep -Eq '^El Torito img path : +1 +/isolinux/isolinux.bin' "$d.eltorito" || fail iso "El Torito does not boot isolinux.bin"
    same iso /usr/lib/syslinux/modules/bios/ldlinux.c32 "$d.iso.d/isolinux/ldlinux.c32"
    same iso "$work/kernel" "$d.iso.d/romburn/vmlinuz"
    boot_config /romburn/vmlinuz /romburn/initrd.xz \
        'Loading ROMBURN from the CD or USB stick: up to a minute on a 486 with 16 MB.' >"$work/isolinux.cfg"
    same iso "$work/isolinux.cfg" "$d.iso.d/isolinux/isolinux.cfg"
    if read_initramfs iso "$d.iso.d/romburn/initrd.xz"; then
        printf '%s\n' . auto dev floppy images images/QX200.BIN images/n128k.bin init proc sys >"$work/iso.want-list"
        same iso "$work/iso.want-list" "$work/iso.list"
        same iso "$work/in/QX200.BIN" "$work/iso.root/images/QX200.BIN"
        same iso "$work/in/sub/n128k.bin" "$work/iso.root/images/n128k.bin"
        [ "$(cat "$work/iso.root/auto")" = "QX200.BIN /SM" ] || fail iso "/auto holds $(cat "$work/iso.root/auto")"
    fi
else
    fail iso "xorriso cannot read the image back"
fi

# --- the floppy: --auto, the same two images -----------------------------------
"$bootimage" --floppy --auto "n128k.bin /SMN" --kernel "$work/kernel" --program "$program" \
    -o "$work/auto.img" "$work/in/QX200.BIN" "$work/in/sub/n128k.bin" >"$work/floppy.stdout" 2>"$work/floppy.stderr" ||
    { fail floppy "romburn-bootimage --floppy failed:"; cat "$work/floppy.stderr" >&2; }
[ -s "$work/floppy.stderr" ] && fail floppy "notes on standard error: $(cat "$work/floppy.stderr")"
f=$work/auto.img
# The free bytes it names are the root's free clusters as mtools counts them.
cat >"$work/floppy.want-stdout" <<EOF
romburn-bootimage: wrote $f, a 1.44 MB floppy image (FAT12, SYSLINUX)
romburn-bootimage: size: 1474560 bytes
romburn-bootimage: images on it: QX200.BIN (65536 bytes), n128k.bin (131072 bytes)
romburn-bootimage: free: $(mdir -i "$f" :: 2>/dev/null | sed -n 's/^ *\([0-9 ]*\) bytes free$/\1/p' | tr -d ' ') bytes in the floppy's root, for more images (mcopy, or any computer)
EOF
same floppy "$work/floppy.want-stdout" "$work/floppy.stdout"
size=$(stat -c %s "$f" 2>/dev/null || echo 0)
[ "$size" -eq 1474560 ] || fail floppy "the image has $size bytes, not 1474560"
# The boot sector: SYSLINUX's, on a FAT12 file system of 2,880 sectors of
# 512 bytes, 18 a track, 2 heads, media byte F0h.
[ "$(od -An -tx1 -j 510 -N 2 "$f" | tr -d ' ')" = 55aa ] || fail floppy "no boot signature"
[ "$(dd if="$f" bs=1 skip=3 count=8 2>/dev/null)" = SYSLINUX ] || fail floppy "the boot sector is not SYSLINUX's"
[ "$(dd if="$f" bs=1 skip=54 count=5 2>/dev/null)" = FAT12 ] || fail floppy "not FAT12"
[ "$(od -An -tu2 -j 19 -N 2 "$f" | tr -d ' ')/$(od -An -tu2 -j 24 -N 2 "$f" | tr -d ' ')/$(od -An -tu2 -j 26 -N 2 "$f" | tr -d ' ')/$(od -An -tx1 -j 21 -N 1 "$f" | tr -d ' ')" = 2880/18/2/f0 ] ||
    fail floppy "not the geometry of a 1.44 MB floppy"
# The root holds the images alone; SYSLINUX, its configuration, the kernel
# and the initramfs are in BOOT.
printf '%s\n' ::/BOOT/ ::/BOOT/INITRD.XZ ::/BOOT/SYSLINUX.CFG ::/BOOT/VMLINUZ ::/BOOT/ldlinux.c32 ::/BOOT/ldlinux.sys \
    ::/QX200.BIN ::/n128k.bin >"$work/floppy.want-files"
mdir -i "$f" -a -b -/ :: 2>/dev/null | LC_ALL=C sort >"$work/floppy.files"
same floppy "$work/floppy.want-files" "$work/floppy.files"
mkdir -p "$work/floppy.d"
for file in BOOT/SYSLINUX.CFG BOOT/VMLINUZ BOOT/INITRD.XZ QX200.BIN n128k.bin; do
    mcopy -n -i "$f" "::$file" "$work/floppy.d/${file#BOOT/}" 2>/dev/null || fail floppy "cannot read $file back"
done
boot_config /BOOT/VMLINUZ /BOOT/INITRD.XZ 'Loading ROMBURN from the floppy: about a minute on a 486 with 8 MB or more.' \
    >"$work/syslinux.cfg"
same floppy "$work/syslinux.cfg" "$work/floppy.d/SYSLINUX.CFG"
same floppy "$work/kernel" "$work/floppy.d/VMLINUZ"
same floppy "$work/in/QX200.BIN" "$work/floppy.d/QX200.BIN"
same floppy "$work/in/sub/n128k.bin" "$work/floppy.d/n128k.bin"
if read_initramfs floppy "$work/floppy.d/INITRD.XZ"; then
    # On the floppy the images are not in the initramfs: the program reads
    # them from the FAT root, where anyone can add one.
    printf '%s\n' . auto dev floppy init proc sys >"$work/floppy.want-list"
    same floppy "$work/floppy.want-list" "$work/floppy.list"
    [ "$(cat "$work/floppy.root/auto")" = "n128k.bin /SMN" ] || fail floppy "/auto holds $(cat "$work/floppy.root/auto")"
fi

# --- interactive media: no /auto ----------------------------------------------
for medium in iso floppy; do
    flag=(); [ $medium = floppy ] && flag=(--floppy)
    "$bootimage" "${flag[@]}" --kernel "$work/kernel" --program "$program" \
        -o "$work/menu.$medium" "$work/in/QX200.BIN" 2>"$work/menu.stderr" ||
        { fail "menu-$medium" "romburn-bootimage failed:"; cat "$work/menu.stderr" >&2; continue; }
    if [ $medium = floppy ]; then
        mcopy -n -i "$work/menu.floppy" ::BOOT/INITRD.XZ "$work/menu.initrd" 2>/dev/null
    else
        xorriso -osirrox on -indev "$work/menu.iso" -extract /romburn/initrd.xz "$work/menu.initrd" >/dev/null 2>&1
    fi
    if read_initramfs "menu-$medium" "$work/menu.initrd"; then
        [ -e "$work/menu-$medium.root/auto" ] && fail "menu-$medium" "an interactive medium holds /auto"
    fi
    rm -rf "$work/menu-$medium.root" "$work/menu.initrd"
done

# --- the room on a floppy with the real kernel ----------------------------------
room() {  # NAME IMAGE...: a floppy with these images must be written
    local name=$1; shift
    if "$bootimage" --floppy --kernel "$kernel" --program "$program" -o "$work/$name.img" "$@" 2>"$work/$name.stderr"; then
        echo "floppy with $name: $(mdir -i "$work/$name.img" :: | sed -n 's/^ *\([0-9 ]*\) bytes free$/\1/p' | tr -d ' ') bytes free"
    else
        fail "$name" "does not fit: $(cat "$work/$name.stderr")"
    fi
}
"$mkimage" "$work/in/QX128K.BIN" --size 131072 --drive QX --revision 2.10 >/dev/null || exit 1
"$mkimage" "$work/in/QX210.BIN" --size 65536 --drive QX --revision 2.10 >/dev/null || exit 1
room one-64k-image "$work/in/QX200.BIN"
room one-128k-image "$work/in/QX128K.BIN"
room two-64k-images "$work/in/QX200.BIN" "$work/in/QX210.BIN"
many=()
for k in 1 2 3 4 5 6 7 8; do
    "$mkimage" "$work/in/MANY$k.BIN" --size 131072 --drive QX --revision 2.10 >/dev/null || exit 1
    many+=("$work/in/MANY$k.BIN")
done
if "$bootimage" --floppy --kernel "$kernel" --program "$program" -o "$work/full.img" "${many[@]}" 2>"$work/full.stderr"; then
    fail full "eight 128 KB images were put on one floppy"
elif ! grep -Eqx "romburn-bootimage: $work/full.img: no room on the floppy for MANY[0-9].BIN \(131072 bytes needed, [0-9]+ free\)" "$work/full.stderr"; then
    fail full "unexpected refusal: $(cat "$work/full.stderr")"
fi
[ -e "$work/full.img" ] && fail full "a floppy without room was still written"
compgen -G "$work/.full.img.*" >/dev/null && fail full "a partial floppy was left behind"

# --- the same medium from the same inputs ----------------------------------------
# The release date: the date of the changelog's newest entry.
release=$(sed -n 's/^ -- .*>  //p' "$changelog" | head -n 1)
epoch=$(date -u -d "$release" +%s) || { fail release "no date in $changelog"; epoch=0; }
# Each medium written twice with the real kernel and program: the second
# time more than two seconds later (the FAT keeps times in steps of two),
# from copies of the images in another folder with other dates, with
# another umask, time zone, temporary folder and xz thread count.
mkdir -p "$work/again/tmp"
cp "$work/in/QX200.BIN" "$work/in/sub/n128k.bin" "$work/again/" || exit 1
touch -d '2001-02-03 04:05:06' "$work/again/QX200.BIN" "$work/again/n128k.bin"
twice() {  # NAME.EXT BOOTIMAGE_ARGS... -- IMAGE_NAME...
    local name=$1 args=() first=() second=() image
    shift
    while [ "$1" != -- ]; do args+=("$1"); shift; done
    shift
    for image in "$@"; do
        first+=("$(find "$work/in" -name "$image")") second+=("$work/again/$image")
    done
    "$bootimage" "${args[@]}" --kernel "$kernel" --program "$program" -o "$work/first-$name" "${first[@]}" \
        2>"$work/first-$name.stderr" ||
        { fail "$name" "romburn-bootimage failed: $(cat "$work/first-$name.stderr")"; return 1; }
    sleep 3
    (umask 077 && TZ=JST-9 TMPDIR=$work/again/tmp XZ_OPT=-T4 "$bootimage" "${args[@]}" --kernel "$kernel" \
        --program "$program" -o "$work/second-$name" "${second[@]}") 2>"$work/second-$name.stderr" ||
        { fail "$name" "romburn-bootimage failed: $(cat "$work/second-$name.stderr")"; return 1; }
    if cmp -s "$work/first-$name" "$work/second-$name"; then
        echo "$name made twice: sha256 $(sha256sum <"$work/first-$name" | cut -c1-64)"
    else
        fail "$name" "two media from the same inputs differ in $(cmp -l "$work/first-$name" "$work/second-$name" | wc -l) bytes"
    fi
}
twice floppy.img --floppy --auto "QX200.BIN /SM" -- QX200.BIN
twice menu-floppy.img --floppy -- QX200.BIN
twice cd.iso --auto "n128k.bin /SMN" -- QX200.BIN n128k.bin
# Every file and folder on the floppy dated to the release date (mdir shows
# the minute), and a volume serial that follows the contents.
mdir -i "$work/first-floppy.img" -a -/ :: 2>/dev/null |
    grep -oE '[0-9]{4}-[0-9]{2}-[0-9]{2} +[0-9]{2}:[0-9]{2}' | sort -u >"$work/floppy.dates"
date -u -d "@$epoch" '+%Y-%m-%d  %H:%M' >"$work/floppy.want-dates"
same dates "$work/floppy.want-dates" "$work/floppy.dates"
serial() { mdir -i "$1" :: 2>/dev/null | sed -n 's/^ Volume Serial Number is \([0-9A-F]\{4\}-[0-9A-F]\{4\}\)$/\1/p'; }
floppy_serial=$(serial "$work/first-floppy.img")
[ -n "$floppy_serial" ] || fail serial "the floppy has no volume serial"
[ "$floppy_serial" != "$(serial "$work/first-menu-floppy.img")" ] ||
    fail serial "two floppies with other contents have the same volume serial $floppy_serial"
# The ISO's volume dates.
xorriso -indev "$work/first-cd.iso" -pvd_info 2>/dev/null |
    sed -n 's/^\(Creation\|Modif\.\) Time *: //p' >"$work/iso.dates"
iso_date=$(date -u -d "@$epoch" +%Y%m%d%H%M%S00)
printf '%s\n' "$iso_date" "$iso_date" >"$work/iso.want-dates"
same iso-dates "$work/iso.want-dates" "$work/iso.dates"
# The kernel's version line (in its xz payload, after the setup sectors)
# names the fixed builder and the release date as its build time.
setup_sectors=$(od -An -tu1 -j $((0x1f1)) -N 1 "$kernel" | tr -d ' ')
payload_offset=$(od -An -tu4 -j $((0x248)) -N 4 "$kernel" | tr -d ' ')
version_line=$(tail -c +$(((setup_sectors + 1) * 512 + payload_offset + 1)) "$kernel" |
    xz -dc --single-stream 2>/dev/null | strings | grep -m 1 '^Linux version ')
built="#1 $(LC_ALL=C date -u -d "@$epoch")"
[[ $version_line == "Linux version "*" (romburn@romburn) ("*") $built" ]] ||
    fail kernel "the kernel's version line is \"$version_line\", not built by romburn@romburn at \"$built\""

# --- paths that begin with '-' ------------------------------------------------
# Each names a file or a folder, never an option of a program the tool runs:
# the medium is written where it says, and no partial image is left.
mkdir -p "$work/dash/-foo" && cp "$work/in/QX200.BIN" "$work/dash/-foo/QX200.BIN" || exit 1
dash() {  # NAME OUT SIZE ARGS...: run in $work/dash, OUT must be written with SIZE bytes
    local name=$1 out=$2 want_size=$3; shift 3
    local status
    (cd "$work/dash" && "$bootimage" --kernel "$kernel" --program "$program" "$@" >"$work/$name.stdout" 2>"$work/$name.stderr")
    status=$?
    [ $status -eq 0 ] || fail "$name" "exit status $status: $(cat "$work/$name.stderr")"
    # Standard output says what was written, the file first, as named.
    head -n 1 "$work/$name.stdout" | grep -qF -- "romburn-bootimage: wrote ${out}, " ||
        head -n 1 "$work/$name.stdout" | grep -qF -- "romburn-bootimage: wrote ./${out}, " ||
        fail "$name" "standard output does not start with the file written: $(cat "$work/$name.stdout")"
    [ -s "$work/$name.stderr" ] && fail "$name" "notes on standard error: $(cat "$work/$name.stderr")"
    if [ ! -f "$work/dash/$out" ]; then
        fail "$name" "$out was not written"
    elif [ -n "$want_size" ] && [ "$(stat -c %s -- "$work/dash/$out")" -ne "$want_size" ]; then
        fail "$name" "$out has $(stat -c %s -- "$work/dash/$out") bytes, not $want_size"
    fi
    [ -z "$(find "$work/dash" -name '.*.??????')" ] || fail "$name" "a partial image was left: $(find "$work/dash" -name '.*.??????')"
}
dash output-version-floppy --version 1474560 --floppy -o --version "$work/in/QX200.BIN"
dash output-dash-iso -x.iso '' -o -x.iso "$work/in/QX200.BIN"
dash image-in-dash-folder-iso dash.iso '' -o dash.iso -- -foo/QX200.BIN
dash image-in-dash-folder-floppy dash.img 1474560 --floppy -o dash.img -- -foo/QX200.BIN
dash output-in-dash-folder-floppy -foo/out.img 1474560 --floppy -o -foo/out.img -- -foo/QX200.BIN
mdir -i "$work/dash/dash.img" ::QX200.BIN >/dev/null 2>&1 || fail image-in-dash-folder-floppy "QX200.BIN is not on the floppy"

# --- a full file system ---------------------------------------------------------
# A folder on a file system with less room than a floppy (a tmpfs of 600 KB in
# a mount namespace of its own): the message names the cause, and nothing is
# left in the folder.
full_disk() {  # NAME MESSAGE ARGS...
    local name=$1 want=$2; shift 2
    local status
    # shellcheck disable=SC2016  # the inner shell expands its own arguments
    unshare -m bash -c 'dir=$1 list=$2; shift 2; mount -t tmpfs -o size=600k tmpfs "$dir" || exit 125
        "$@"; status=$?; ls -A "$dir" >"$list"; exit $status' _ "$work/tiny" "$work/tiny.list" \
        "$bootimage" --kernel "$kernel" --program "$program" "$@" 2>"$work/$name.stderr"
    status=$?
    [ $status -eq 1 ] || fail "$name" "exit status $status, expected 1: $(cat "$work/$name.stderr")"
    grep -Fxq -- "$want" "$work/$name.stderr" || fail "$name" "no line \"$want\" in: $(cat "$work/$name.stderr")"
    [ -s "$work/tiny.list" ] && fail "$name" "left in the folder: $(cat "$work/tiny.list")"
}
mkdir -p "$work/tiny"
# shellcheck disable=SC2016  # the inner shell expands its own argument
if unshare -m bash -c 'mount -t tmpfs -o size=600k tmpfs "$1"' _ "$work/tiny" 2>/dev/null; then
    full_disk full-disk-floppy "romburn-bootimage: $work/tiny/out.img: cannot write the floppy image: No space left on device" \
        --floppy -o "$work/tiny/out.img" "$work/in/QX200.BIN"
    full_disk full-disk-iso "romburn-bootimage: $work/tiny/out.iso: cannot write the ISO image: No space left on device" \
        -o "$work/tiny/out.iso" "$work/in/QX200.BIN"
else
    echo "full disk not checked: mounting a tmpfs in a mount namespace needs root"
fi

if [ $failures -eq 0 ]; then
    echo "ok: the media hold what they should"
else
    echo "$failures failure(s); work files in $work" >&2
    exit 1
fi
