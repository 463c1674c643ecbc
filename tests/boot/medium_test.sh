#!/bin/bash
# What romburn-bootimage puts on the medium, read back without booting it:
# the isohybrid MBR and the El Torito boot record, isolinux and its
# configuration, the kernel, and the initramfs with our init, busybox,
# romburn, the images under their base names and the --auto words.
#
#   medium_test.sh BOOTIMAGE MKIMAGE STATIC_EXECUTABLE SOURCE_DIR WORK_DIR
#
# STATIC_EXECUTABLE stands in for busybox and romburn, a made-up file for the
# kernel: nothing here runs them. Exit 77 without xorriso, isolinux or cpio
# (unless ROMBURN_REQUIRE_QEMU=1, then 1).
set -u
bootimage=$1 mkimage=$2 static=$3 source_dir=$4 work=$5

missing() {
    if [ "${ROMBURN_REQUIRE_QEMU:-0}" = 1 ]; then
        echo "FAILED: $1, and ROMBURN_REQUIRE_QEMU=1 requires the boot medium checks" >&2
        exit 1
    fi
    echo "SKIPPED: boot medium contents not checked: $1"
    exit 77
}
command -v xorriso >/dev/null || missing "xorriso not found (install xorriso)"
command -v cpio >/dev/null || missing "cpio not found (install cpio)"
[ -r /usr/lib/ISOLINUX/isohdpfx.bin ] || missing "no isolinux (install isolinux)"
[ -r /usr/lib/syslinux/modules/bios/ldlinux.c32 ] || missing "no ldlinux.c32 (install syslinux-common)"

rm -rf "$work" && mkdir -p "$work/in/sub" || exit 1
"$mkimage" "$work/in/QX200.BIN" --size 65536 --drive QX --revision 2.00 || exit 1
"$mkimage" "$work/in/sub/n128k.bin" --size 131072 --drive QX --revision 2.10 --layout N || exit 1
# A kernel as far as the tool looks: the boot protocol's "HdrS" at 0x202.
{ head -c 514 /dev/zero; printf 'HdrS'; head -c 1000 /dev/urandom; } >"$work/kernel"

failures=0
fail() { echo "FAILED [$1]: $2" >&2; failures=$((failures + 1)); }
same() {  # NAME EXPECTED_FILE ACTUAL_FILE
    cmp -s "$2" "$3" || fail "$1" "$3 differs from $2"
}

# Reads a medium back: the ISO's files into NAME.iso.d, the initramfs into
# NAME.root (listing in NAME.list, with owners in NAME.owners).
read_back() {  # NAME
    local name=$1 d=$work/$1
    xorriso -osirrox on -indev "$d.iso" -extract / "$d.iso.d" >"$d.xorriso.txt" 2>&1 ||
        { fail "$name" "xorriso cannot read the image back"; return 1; }
    chmod -R u+w "$d.iso.d"
    mkdir -p "$d.root"
    gzip -dc "$d.iso.d/romburn/initrd.gz" >"$d.cpio" || { fail "$name" "the initramfs is not gzip"; return 1; }
    (cd "$d.root" && cpio -id --quiet --no-absolute-filenames <"$d.cpio") || { fail "$name" "the initramfs is no cpio archive"; return 1; }
    cpio -it --quiet <"$d.cpio" | LC_ALL=C sort >"$d.list"
    cpio -itv --quiet <"$d.cpio" | awk '{ print $3 ":" $4 }' | sort -u >"$d.owners"
}

# --- a medium with --auto and two images from different folders ------------
"$bootimage" --auto "QX200.BIN /SM" --kernel "$work/kernel" --busybox "$static" --romburn "$static" \
    -o "$work/auto.iso" "$work/in/QX200.BIN" "$work/in/sub/n128k.bin" 2>"$work/auto.stderr" ||
    { fail auto "romburn-bootimage failed:"; cat "$work/auto.stderr" >&2; }
[ -s "$work/auto.stderr" ] && fail auto "notes on standard error: $(cat "$work/auto.stderr")"
if read_back auto; then
    d=$work/auto
    # The isohybrid MBR: the boot signature and one partition (xorriso's
    # default type 0x17) that starts the stick at the ISO's first sector.
    [ "$(od -An -tx1 -j 510 -N 2 "$d.iso" | tr -d ' ')" = 55aa ] || fail auto "no MBR boot signature"
    [ "$(od -An -tx1 -j 450 -N 1 "$d.iso" | tr -d ' ')" = 17 ] || fail auto "no partition of type 0x17 in the MBR"
    [ "$(od -An -tu4 -j 454 -N 4 "$d.iso" | tr -d ' ')" = 0 ] || fail auto "the partition does not start at sector 0"
    xorriso -indev "$d.iso" -report_el_torito plain 2>/dev/null >"$d.eltorito"
    grep -Eq '^El Torito boot img : +1 +BIOS +y +none' "$d.eltorito" || fail auto "no bootable BIOS El Torito image"
    grep -Eq '^El Torito img path : +1 +/isolinux/isolinux.bin' "$d.eltorito" || fail auto "El Torito does not boot isolinux.bin"
    same auto /usr/lib/syslinux/modules/bios/ldlinux.c32 "$d.iso.d/isolinux/ldlinux.c32"
    same auto "$work/kernel" "$d.iso.d/romburn/vmlinuz"
    cat >"$work/isolinux.cfg" <<'EOF'
SERIAL 0 115200
DEFAULT romburn
PROMPT 0
TIMEOUT 0
LABEL romburn
  KERNEL /romburn/vmlinuz
  INITRD /romburn/initrd.gz
  APPEND console=ttyS0,115200n8 console=tty0 quiet loglevel=0
EOF
    same auto "$work/isolinux.cfg" "$d.iso.d/isolinux/isolinux.cfg"
    printf '%s\n' . bin bin/busybox bin/romburn dev etc etc/romburn etc/romburn/auto etc/romburn/version \
        images images/QX200.BIN images/n128k.bin init proc run sys tmp >"$work/auto.want-list"
    same auto "$work/auto.want-list" "$d.list"
    [ "$(cat "$d.owners")" = "root:root" ] || fail auto "initramfs files not owned by root: $(tr '\n' ' ' <"$d.owners")"
    same auto "$source_dir/../../tools/bootimage/init.sh" "$d.root/init"
    { [ -x "$d.root/init" ] && [ -x "$d.root/bin/busybox" ] && [ -x "$d.root/bin/romburn" ]; } ||
        fail auto "init, busybox or romburn is not executable"
    same auto "$static" "$d.root/bin/busybox"
    same auto "$static" "$d.root/bin/romburn"
    same auto "$work/in/QX200.BIN" "$d.root/images/QX200.BIN"
    same auto "$work/in/sub/n128k.bin" "$d.root/images/n128k.bin"
    [ "$(cat "$d.root/etc/romburn/auto")" = "QX200.BIN /SM" ] || fail auto "the --auto words are $(cat "$d.root/etc/romburn/auto")"
    version=$("$bootimage" --version)
    [ "romburn-bootimage $(cat "$d.root/etc/romburn/version")" = "$version" ] || fail auto "the medium's version is not the tool's"
fi

# --- the interactive medium: no --auto words on it ----------------------------
"$bootimage" --kernel "$work/kernel" --busybox "$static" --romburn "$static" \
    -o "$work/menu.iso" "$work/in/QX200.BIN" 2>"$work/menu.stderr" ||
    { fail menu "romburn-bootimage failed:"; cat "$work/menu.stderr" >&2; }
if read_back menu; then
    [ -e "$work/menu.root/etc/romburn/auto" ] && fail menu "an interactive medium holds --auto words"
    [ -e "$work/menu.root/images/QX200.BIN" ] || fail menu "the image is missing"
fi

# --- --auto naming an image the medium lacks: a warning, still written -------
"$bootimage" --auto "QX300.BIN" --kernel "$work/kernel" --busybox "$static" --romburn "$static" \
    -o "$work/warn.iso" "$work/in/QX200.BIN" 2>"$work/warn.stderr"
status=$?
{ [ $status -eq 0 ] && [ -s "$work/warn.iso" ]; } || fail warn "status $status, no image written"
[ "$(cat "$work/warn.stderr")" = "romburn-bootimage: warning: --auto names QX300.BIN, which is not among the images on the medium" ] ||
    fail warn "stderr: $(cat "$work/warn.stderr")"

if [ $failures -eq 0 ]; then
    echo "ok: the medium holds what it should"
else
    echo "$failures failure(s); work files in $work" >&2
    exit 1
fi
