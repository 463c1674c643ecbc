#!/bin/bash
# Builds the C and C++ runtime that the boot medium's program links for a
# 486: musl (the C library), the compiler-rt builtins and start files,
# libunwind, libc++abi and libc++, and libsgutils2 (the sense text), all
# compiled by Debian's clang-15 with -march=i486 from Debian's source
# packages (apt-get source, checked against the archive's signed lists).
# Debian's own i386 libraries are built for i686 and hold CMOV, which a 486
# and a Pentium lack.
#
#   build-runtime.sh CACHE LINK [JOBS]
#
# The result is a sysroot in CACHE/runtime-i486-KEY, KEY a hash of the
# source package versions, the compiler's version and this script, so a
# change to any of them builds anew and an unchanged one is reused. LINK is
# made a symbolic link to it (the i486 toolchain file reads the sysroot
# there). JOBS: parallel compile jobs (default: the machine's processors).
#
# Of each library only what the medium's program can use is built: libc++
# without its locale, iostream and random-device parts (the program holds
# none; their headers then refuse to compile), the LLVM runtimes without
# their internal assertions and their threads (the program is one thread:
# no mutexes, condition variables or thread keys under its exceptions and
# guarded statics, 5 KB), and the terminate handler names an uncaught
# exception's type without the demangler (84 KB). musl keeps its older,
# smaller allocator (oldmalloc: 1.7 KB less packed). musl and the LLVM
# runtimes are compiled for the least code (-Oz), as the initramfs is read
# from a floppy; libsgutils2, mostly its sense text tables, packs no
# smaller so and keeps -Os. The stages that need nothing of each other run
# side by side: the unpacking, musl and the kernel's headers first, then
# the compiler-rt builtins beside the configuration of the LLVM runtimes,
# then libc++ beside libsgutils2.
set -euo pipefail

cache=$1 link=$2 jobs=${3:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/medium/stage.sh
. "$here/stage.sh"
# shellcheck source=tools/medium/sources.sh
. "$here/sources.sh"
readonly target=i486-linux-musl
readonly arch_flags="--target=$target -march=i486"

say() { echo "romburn runtime: $*"; }
fail() { echo "romburn runtime: $*" >&2; exit 1; }

for tool in clang-15 clang++-15 ld.lld-15 llvm-ar-15 llvm-ranlib-15 cmake make apt-get dpkg-source rsync python3; do
    command -v "$tool" >/dev/null || fail "$tool not found: run tools/install-deps.sh medium"
done

musl_version=$(medium_source_version musl)
sg3_version=$(medium_source_version sg3-utils)
llvm_version=$(medium_source_version llvm-toolchain-15)
if [ -z "$musl_version" ] || [ -z "$sg3_version" ] || [ -z "$llvm_version" ]; then
    fail "apt knows no source of musl, sg3-utils or llvm-toolchain-15: run tools/install-deps.sh medium (it adds the deb-src entry)"
fi
clang_version=$(dpkg-query -W -f='${Version}' clang-15)
readonly kernel_tarball=/usr/src/linux-source-6.1.tar.xz
[ -r "$kernel_tarball" ] || fail "no $kernel_tarball: run tools/install-deps.sh medium (linux-source-6.1)"
kernel_version=$(dpkg-query -W -f='${Version}' linux-source-6.1)

key=$( { echo "musl $musl_version"; echo "sg3-utils $sg3_version"; echo "llvm $llvm_version"
         echo "clang-15 $clang_version"; echo "linux-source-6.1 $kernel_version"; cat "$0" "$here/sources.sh" "$here/i486-check.sh"; } | sha256sum | cut -c1-16)
dest=$cache/runtime-i486-$key

# The steps, run by step() below in the build folder $work.

# The kernel's headers for user space (linux/major.h and linux/kdev_t.h for
# libsgutils2's SCSI pass-through), from the same kernel source as the
# medium's kernel. Of its 1.3 GB only what headers_install reads (87 MB):
# the build files, the generic and x86 headers, the x86 tree (its syscall
# tables make asm/unistd_32.h) and the tools' headers its host programs
# include; the headers it installs are the same, file for file, as from
# the whole tree. They go to a folder of their own while musl builds, and
# into the sysroot after musl's.
install_kernel_headers() {
    local top=linux-source-6.1
    tar -xJf "$kernel_tarball" -C "$work/src" "$top/Makefile" "$top/Kbuild" "$top/Kconfig" "$top/scripts" \
        "$top/include" "$top/arch/x86" "$top/tools/include" "$top/usr" &&
        make -C "$work/src/linux-source-6.1" -j"$jobs" ARCH=i386 headers_install INSTALL_HDR_PATH="$work/kernel-headers/usr" &&
        rm -rf "$work/src/linux-source-6.1"
}

# musl, installed in the sysroot's /usr, with oldmalloc: a program of one
# thread that frees little needs none of mallocng's hardening.
build_musl() {
    cd "$work/src/musl" &&
        ./configure --target=$target --prefix=/usr --syslibdir=/lib --disable-shared --with-malloc=oldmalloc \
            CC=clang-15 CFLAGS="$arch_flags -Oz -ffunction-sections -fdata-sections" \
            AR=llvm-ar-15 RANLIB=llvm-ranlib-15 &&
        make -j"$jobs" && make install DESTDIR="$sysroot"
}

# What every CMake build of an LLVM runtime here is given: the least code
# (-Oz, each function and object in a section of its own).
cmake_common() {
    local flags="-march=i486 -resource-dir=$resource -ffunction-sections -fdata-sections"
    local small="-Oz -DNDEBUG"
    printf '%s\n' -DCMAKE_C_COMPILER=clang-15 -DCMAKE_CXX_COMPILER=clang++-15 \
        -DCMAKE_AR="$(command -v llvm-ar-15)" -DCMAKE_RANLIB="$(command -v llvm-ranlib-15)" \
        -DCMAKE_C_COMPILER_TARGET=$target -DCMAKE_CXX_COMPILER_TARGET=$target \
        -DCMAKE_ASM_COMPILER_TARGET=$target \
        -DCMAKE_SYSROOT="$sysroot" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=i486 \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_ASM_FLAGS="$flags" \
        -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_C_FLAGS_MINSIZEREL="$small" \
        -DCMAKE_CXX_FLAGS_MINSIZEREL="$small" -DCMAKE_ASM_FLAGS_MINSIZEREL="$small" \
        -DLLVM_ENABLE_PER_TARGET_RUNTIME_DIR=OFF
}

put_kernel_headers() {
    cp -a "$work/kernel-headers/usr/." "$sysroot/usr/" && rm -rf "$work/kernel-headers"
}

# clang's own headers (stddef.h and the like) in the sysroot's resource
# folder, where the driver looks for them, for every build that follows.
install_clang_headers() {
    mkdir -p "$resource/lib/linux" &&
        cp -r "$(clang-15 -print-resource-dir)/include" "$resource/include"
}

# The compiler-rt builtins (64-bit division and the like) and the start
# files crtbegin/crtend, put beside clang's headers in the resource folder,
# where the driver looks for them with -rtlib=compiler-rt.
build_builtins() {
    local common file
    mapfile -t common < <(cmake_common)
    # The i386 assembly versions of the integer-to-float conversions use
    # SSE2 unconditionally: leave them out, so the portable C ones are built.
    sed -i -E '/^ *i386\/float(un)?di[dsx]f\.S$/d' "$llvm/compiler-rt/lib/builtins/CMakeLists.txt"
    grep -qE 'i386/float(un)?di[dsx]f\.S' "$llvm/compiler-rt/lib/builtins/CMakeLists.txt" && return 1
    cmake -S "$llvm/compiler-rt" -B "$work/compiler-rt" "${common[@]}" \
        -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON -DCOMPILER_RT_BUILD_BUILTINS=ON -DCOMPILER_RT_BUILD_CRT=ON \
        -DCOMPILER_RT_BUILD_SANITIZERS=OFF -DCOMPILER_RT_BUILD_XRAY=OFF -DCOMPILER_RT_BUILD_LIBFUZZER=OFF \
        -DCOMPILER_RT_BUILD_PROFILE=OFF -DCOMPILER_RT_BUILD_MEMPROF=OFF -DCOMPILER_RT_BUILD_ORC=OFF \
        -DCOMPILER_RT_BUILD_GWP_ASAN=OFF -DCOMPILER_RT_INCLUDE_TESTS=OFF \
        -DLLVM_CMAKE_DIR="$llvm/llvm/cmake/modules" &&
        cmake --build "$work/compiler-rt" --parallel "$jobs" || return 1
    for file in libclang_rt.builtins-i386.a clang_rt.crtbegin-i386.o clang_rt.crtend-i386.o; do
        [ -f "$work/compiler-rt/lib/linux/$file" ] || { echo "the compiler-rt build made no $file"; return 1; }
        cp "$work/compiler-rt/lib/linux/$file" "$resource/lib/linux/"
    done
}

# libunwind, libc++abi and libc++, static; libc++abi goes inside libc++.a.
# Compiled to machine code, not for link-time optimisation with the
# program: built with -flto they made /init 12 KB smaller, but then no
# exception was caught (each one ended in libc++abi's terminate).
# Left out: libc++'s locales and iostreams, its random device and its
# unfinished parts (<format>), the demangler of the terminate handler,
# every runtime's threads, and every runtime's internal assertions. Their
# configuration compiles only, never links (CMAKE_TRY_COMPILE_TARGET_TYPE),
# so it runs beside the builtins' build, and gives the same libraries with
# or without them.
configure_cxx_runtime() {
    local common
    mapfile -t common < <(cmake_common)
    cmake -S "$llvm/runtimes" -B "$work/runtimes" "${common[@]}" \
        -DLLVM_ENABLE_RUNTIMES='libunwind;libcxxabi;libcxx' -DCMAKE_INSTALL_PREFIX=/usr \
        -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_ENABLE_ASSERTIONS=OFF \
        -DLIBUNWIND_ENABLE_THREADS=OFF -DLIBCXXABI_ENABLE_THREADS=OFF -DLIBCXX_ENABLE_THREADS=OFF \
        -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_USE_LLVM_UNWINDER=ON \
        -DLIBCXXABI_ENABLE_STATIC_UNWINDER=ON -DLIBCXXABI_ENABLE_ASSERTIONS=OFF \
        -DLIBCXXABI_NON_DEMANGLING_TERMINATE=ON \
        -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_HAS_MUSL_LIBC=ON \
        -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON -DLIBCXX_CXX_ABI=libcxxabi \
        -DLIBCXX_ENABLE_LOCALIZATION=OFF -DLIBCXX_ENABLE_RANDOM_DEVICE=OFF \
        -DLIBCXX_ENABLE_INCOMPLETE_FEATURES=OFF \
        -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXXABI_INCLUDE_TESTS=OFF \
        -DLIBUNWIND_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_DOCS=OFF
}

build_cxx_runtime() {
    cmake --build "$work/runtimes" --parallel "$jobs" &&
        DESTDIR="$sysroot" cmake --install "$work/runtimes"
}

# libsgutils2: only its library, static, with its headers where Debian's
# libsgutils2-dev puts them (scsi/). Its configure links C test programs:
# with the runtime's own compiler-rt, never the host GCC's 32-bit libgcc
# (present only where gcc-multilib happens to be), and without an unwinder,
# which no C program needs, so that it runs beside libc++'s build.
build_sgutils() {
    cd "$work/src/sg3-utils" &&
        ./configure --host=$target --disable-shared --enable-static \
            CC="clang-15 $arch_flags --sysroot=$sysroot -resource-dir=$resource" \
            CFLAGS="-Os -ffunction-sections -fdata-sections" LDFLAGS="-static -fuse-ld=lld -rtlib=compiler-rt -unwindlib=none" \
            AR=llvm-ar-15 RANLIB=llvm-ranlib-15 &&
        make -C lib -j"$jobs" || return 1
    mkdir -p "$sysroot/usr/include/scsi" &&
        cp "$work"/src/sg3-utils/include/sg_*.h "$sysroot/usr/include/scsi/" &&
        cp "$work/src/sg3-utils/lib/.libs/libsgutils2.a" "$sysroot/usr/lib/"
}

# Every object of the runtime holds only what a 486 runs; musl's fenv asks
# the kernel for SSE before it touches MXCSR.
check_runtime() {
    bash "$here/i486-check.sh" --guarded "$sysroot/usr/lib/libc.a" &&
        bash "$here/i486-check.sh" "$sysroot"/usr/lib/libc++*.a "$sysroot/usr/lib/libunwind.a" \
            "$sysroot/usr/lib/libsgutils2.a" "$resource"/lib/linux/*
}

mkdir -p "$cache" "$(dirname "$link")"
exec 9>"$cache/runtime-i486.lock"
flock 9
if [ ! -f "$dest/ready" ]; then
    start=$SECONDS
    # The sources, fetched by the install step (tools/install-deps.sh
    # medium) into CACHE/src; the build fetches nothing. Each file is
    # checked against the sizes and hashes of the archive's signed lists
    # before it is built from, so a damaged or stale file is never used.
    srcs=$(medium_source_folder "$cache")
    for package in "musl=$musl_version" "sg3-utils=$sg3_version" "llvm-toolchain-15=$llvm_version"; do
        medium_source_present "$srcs" "${package%%=*}" "${package#*=}" ||
            fail "the source package ${package/=/ } is missing from $srcs, or differs from the archive's lists: run tools/install-deps.sh medium, which fetches it"
    done
    work=$cache/runtime-i486-$key.build
    rm -rf "$work" && mkdir -p "$work/src"
    sysroot=$work/sysroot
    log=$work/build.log
    : >"$log"
    step() {  # WHAT COMMAND...: a stage, quiet but for its progress; its log on failure
        stage "romburn runtime" "$log" "$@"
    }
    # started NAME WHAT COMMAND...: a stage in the background, with a log of
    # its own; finish NAME... waits for those, adds their logs to the whole
    # one, and when one failed waits for every other stage, then fails.
    declare -A running=()
    started() {
        local name=$1
        shift
        : >"$work/$name.log"
        stage "romburn runtime" "$work/$name.log" "$@" &
        running[$name]=$!
    }
    finish() {
        local name failed=0
        for name in "$@"; do
            wait "${running[$name]}" || failed=1
            cat "$work/$name.log" >>"$log"
        done
        [ $failed = 0 ] && return
        wait
        fail "a stage failed (see above; the logs: $work)"
    }

    llvm_upstream=${llvm_version#*:}
    llvm_upstream=${llvm_upstream%-*}
    llvm_top=llvm-toolchain-15_$llvm_upstream
    llvm=$work/src/$llvm_top
    resource=$sysroot/resource
    unpack_and_build_musl() {
        dpkg-source -x "$srcs/musl_${musl_version#*:}.dsc" "$work/src/musl" && build_musl
    }
    # Of LLVM's 137 MB only the runtimes and the build files they use.
    unpack_llvm() {
        tar -xJf "$srcs/$llvm_top.orig.tar.xz" -C "$work/src" \
            "$llvm_top/cmake" "$llvm_top/runtimes" "$llvm_top/libcxx" "$llvm_top/libcxxabi" \
            "$llvm_top/libunwind" "$llvm_top/compiler-rt" "$llvm_top/llvm/cmake" "$llvm_top/llvm/utils/lit" \
            "$llvm_top/llvm/utils/llvm-lit"
    }
    started musl "unpacking and building musl" unpack_and_build_musl
    started llvm "unpacking the LLVM runtimes" unpack_llvm
    started headers "installing the kernel's headers (linux-source-6.1 $kernel_version)" install_kernel_headers
    started sg3 "unpacking sg3-utils" dpkg-source -x "$srcs/sg3-utils_${sg3_version#*:}.dsc" "$work/src/sg3-utils"
    finish musl headers
    step "putting the kernel's headers beside musl's" put_kernel_headers
    finish llvm
    step "copying clang's headers" install_clang_headers
    started builtins "building the compiler-rt builtins and start files" build_builtins
    started cxx "configuring libunwind, libc++abi and libc++" configure_cxx_runtime
    finish cxx
    started cxx "building libunwind, libc++abi and libc++" build_cxx_runtime
    finish builtins sg3
    started sgutils "building libsgutils2" build_sgutils
    finish cxx sgutils
    step "checking the runtime's code for instructions a 486 lacks" check_runtime
    {
        echo "musl $musl_version"; echo "sg3-utils $sg3_version"; echo "llvm-toolchain-15 $llvm_version"
        echo "clang-15 $clang_version"; echo "linux-source-6.1 $kernel_version"
    } >"$sysroot/versions"
    rm -rf "$dest"
    mv "$sysroot" "$dest"
    rm -rf "$work"
    touch "$dest/ready"
    say "built in $((SECONDS - start)) s: $dest"
fi
ln -sfn "$dest" "$link.new"
mv -T "$link.new" "$link"
