#!/bin/bash
# Builds the boot medium's kernel from Debian's linux-source-6.1: the
# kernel's smallest configuration (tinyconfig) for 32-bit x86, with the
# project's fragment tools/medium/kernel.config applied on top, and the
# boot-time unpacker built with zstd's smaller decoders.
#
#   build-kernel.sh CACHE LINK [JOBS]
#
# The kernel is kept in CACHE/kernel-i486-KEY/ (bzImage and its .config),
# KEY a hash of the kernel source's version, the compiler's version, the
# fragment and this script, so a change to any of them builds anew and an
# unchanged one is reused. LINK is made a symbolic link to that folder.
# Every option the fragment sets is checked in the final configuration (an
# option that Kconfig dropped fails the build), and the kernel's code is
# checked for instructions a 486 lacks. JOBS: parallel jobs (default 6).
# SOURCE_DATE_EPOCH, the release date, is the kernel's build time; its
# builder is romburn@romburn, so that the kernel's bytes tell nothing of the
# machine that built it and two builds from the same inputs are the same.
set -euo pipefail

cache=$1 link=$2 jobs=${3:-6}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/medium/stage.sh
. "$here/stage.sh"
fragment=$here/kernel.config
readonly tarball=/usr/src/linux-source-6.1.tar.xz

say() { echo "romburn kernel: $*"; }
fail() { echo "romburn kernel: $*" >&2; exit 1; }

[ -r "$tarball" ] || fail "no $tarball: run tools/install-deps.sh medium (linux-source-6.1)"
for tool in gcc make flex bison bc xz zstd perl; do
    command -v "$tool" >/dev/null || fail "$tool not found: run tools/install-deps.sh medium"
done
source_version=$(dpkg-query -W -f='${Version}' linux-source-6.1)
gcc_version=$(gcc -dumpfullversion)
[[ ${SOURCE_DATE_EPOCH:-} =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH is not set to the release date (the build sets it)"
# The version line's time as the kernel prints it; gen_initramfs parses it too.
KBUILD_BUILD_TIMESTAMP=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH")
export KBUILD_BUILD_TIMESTAMP KBUILD_BUILD_USER=romburn KBUILD_BUILD_HOST=romburn KBUILD_BUILD_VERSION=1

key=$( { echo "linux-source-6.1 $source_version"; echo "gcc $gcc_version"
         echo "built $KBUILD_BUILD_TIMESTAMP by $KBUILD_BUILD_USER@$KBUILD_BUILD_HOST #$KBUILD_BUILD_VERSION"
         cat "$fragment" "$0" "$here/i486-check.sh"; } | sha256sum | cut -c1-16)
dest=$cache/kernel-i486-$key

# The options the fragment sets, as .config writes them.
wanted_lines() {
    sed -n 's/^\(CONFIG_[A-Z0-9_]*\)=n$/# \1 is not set/p; /^CONFIG_[A-Z0-9_]*=[^n]/p' "$fragment"
}

# The kernel's unpacker, which the bzImage carries as code (the loader reads
# it from the floppy uncompressed), with zstd's smaller decoders: one
# Huffman decoder and one sequence decoder instead of two of each. Either
# decodes every frame; the second of each is for speed on CPUs with large
# caches, and on the modelled 486 the unpacking takes as long without them
# (2.2 s) while the bzImage is 16 KB smaller.
readonly unpacker_flags='-DHUF_FORCE_DECOMPRESS_X1 -DZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT'
readonly unpacker_makefile=arch/x86/boot/compressed/Makefile

# The stages, run by stage (stage.sh) in the build folder $work.
unpack() {
    tar -xJf "$tarball" -C "$work"
}

# The unpacker's compiler flags are set in its own Makefile, not from the
# kernel's: the flags go after its -O2, and a Makefile that no longer reads
# so fails the build rather than losing them.
smaller_unpacker() {
    sed -i "s/^KBUILD_CFLAGS := -m\$(BITS) -O2 /&$unpacker_flags /" "$unpacker_makefile" || return 1
    if ! grep -qF -- "-O2 $unpacker_flags " "$unpacker_makefile"; then
        echo "$unpacker_makefile does not set the unpacker's flags as expected"
        return 1
    fi
}

configure() {
    cd "$work/linux-source-6.1" &&
        smaller_unpacker &&
        make ARCH=i386 tinyconfig &&
        scripts/kconfig/merge_config.sh -m .config "$fragment" &&
        make ARCH=i386 olddefconfig || return 1
    local missing
    missing=$(wanted_lines | while IFS= read -r line; do
        grep -qxF -- "$line" .config || echo "  $line"
    done)
    if [ -n "$missing" ]; then
        echo "the kernel's configuration lost these settings of $fragment:"
        echo "$missing"
        return 1
    fi
}

# Without the make flags of a calling make: under CMake's make they hold -s,
# and Kbuild would then print nothing, not even the files it compiles, which
# the progress lines count.
compile() {
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$work/linux-source-6.1" ARCH=i386 -j"$jobs" bzImage
}

mkdir -p "$cache" "$(dirname "$link")"
exec 9>"$cache/kernel-i486.lock"
flock 9
if [ ! -f "$dest/ready" ]; then
    start=$SECONDS
    work=$cache/kernel-i486-$key.build
    rm -rf "$work" && mkdir -p "$work"
    log=$work/build.log
    : >"$log"
    say "building Linux $source_version for i486 (once; later builds reuse $dest)"
    tree=$work/linux-source-6.1
    stage "romburn kernel" "$log" "unpacking linux-source-6.1" unpack
    stage "romburn kernel" "$log" "configuring (tinyconfig and $(basename "$fragment"), the smaller unpacker)" configure
    stage "romburn kernel" "$log" "compiling bzImage ($jobs jobs)" compile
    stage "romburn kernel" "$log" "checking the kernel's code for instructions a 486 lacks" \
        bash "$here/i486-check.sh" --guarded "$tree/vmlinux"
    rm -rf "$dest.new" && mkdir -p "$dest.new"
    cp "$tree/arch/x86/boot/bzImage" "$dest.new/bzImage"
    cp "$tree/.config" "$dest.new/config"
    echo "linux-source-6.1 $source_version" >"$dest.new/versions"
    rm -rf "$dest" && mv "$dest.new" "$dest"
    rm -rf "$work"
    touch "$dest/ready"
    say "built in $((SECONDS - start)) s: bzImage $(stat -c %s "$dest/bzImage") bytes"
fi
ln -sfn "$dest" "$link.new"
mv -T "$link.new" "$link"
