#!/usr/bin/env bash
# Installs the Debian packages that a job needs, when they are missing.
#
#   tools/install-deps.sh SET...
#
#   build     the programs: compiler, CMake, the SCSI sense library; on amd64
#             also the i386 architecture, g++-multilib and the i386 sense
#             library, for the 32-bit static romburn the boot medium carries
#   test      the tests: GoogleTest, the QEMU check (QEMU, a kernel, a static
#             busybox, cpio, readelf), the boot medium's tools (isolinux,
#             syslinux-common, xorriso), the manual-page check (mandoc) and
#             the package check (lintian)
#   bench     the benchmarks (Google Benchmark)
#   lint      make lint: clang-format, clang-tidy and shellcheck
#   package   the Debian package (dpkg-shlibdeps, file)
#
# Each change it makes is printed on its own line, starting "install-deps:".
# When everything is present it prints nothing and does nothing. Not root and
# something missing: it names what is missing and the one command that
# installs it, and ends with status 1. Unknown set: status 2.
set -euo pipefail

say() { echo "install-deps: $*"; }

# The host's Debian architecture, and the kernel flavour QEMU boots for the
# QEMU check on it (none where the real-port romburn is not built).
host_arch() { dpkg --print-architecture 2>/dev/null || echo unknown; }
qemu_check_packages() {
    case "$(host_arch)" in
        amd64) echo qemu-system-x86 linux-image-amd64 busybox-static cpio binutils ;;
        i386) echo qemu-system-x86 linux-image-686 busybox-static cpio binutils ;;
    esac
}

# The 32-bit static romburn for the boot medium, built on a 64-bit PC.
i386_build_packages() {
    case "$(host_arch)" in
        amd64) echo g++-multilib libsgutils2-dev:i386 ;;
    esac
}

# The packages of one set. A new set is one more entry here, and, when it
# needs a foreign architecture (a set of ":i386" packages, for example),
# one more entry in architectures_of.
packages_of() {
    case "$1" in
        build) echo build-essential cmake make libsgutils2-dev "$(i386_build_packages)" ;;
        test) echo libgtest-dev libgmock-dev mandoc util-linux isolinux syslinux-common xorriso lintian "$(qemu_check_packages)" ;;
        bench) echo libbenchmark-dev ;;
        lint) echo clang-format clang-tidy shellcheck ;;
        package) echo dpkg-dev file ;;
        *) return 1 ;;
    esac
}

# Foreign architectures a set's packages come from (dpkg --add-architecture).
architectures_of() {
    case "$1" in
        build) if [ "$(host_arch)" = amd64 ]; then echo i386; fi ;;
        *) ;;
    esac
}

# A package name alone means the host's architecture (or an "all" package);
# "name:arch" means that architecture's package.
installed() {
    local native any=0
    native=$(host_arch)
    case "$1" in *:*) any=1 ;; esac
    dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$1" 2>/dev/null |
        awk -v native="$native" -v any="$any" '
            $1 == "installed" && (any || $2 == native || $2 == "all") { found = 1 }
            END { exit !found }'
}

if [ $# -eq 0 ]; then
    echo "usage: tools/install-deps.sh SET...   (SET: build, test, bench, lint, package)" >&2
    exit 2
fi

wanted=() architectures=()
for set in "$@"; do
    if ! list=$(packages_of "$set"); then
        echo "install-deps: unknown set '$set' (known: build, test, bench, lint, package)" >&2
        exit 2
    fi
    for package in $list; do wanted+=("$package"); done
    for arch in $(architectures_of "$set"); do architectures+=("$arch"); done
done

if ! command -v dpkg-query >/dev/null; then
    say "no dpkg-query: not a Debian system; install by hand the equivalents of: ${wanted[*]}"
    exit 0
fi

missing=() missing_arch=()
for package in "${wanted[@]}"; do
    installed "$package" || [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done
for arch in "${architectures[@]}"; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || missing_arch+=("$arch")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_arch[@]} -eq 0 ] && exit 0

what="${missing[*]}"
[ ${#missing_arch[@]} -eq 0 ] || what="the architecture ${missing_arch[*]} and $what"

if [ "$(id -u)" -ne 0 ]; then
    command=""
    for arch in "${missing_arch[@]}"; do command+="dpkg --add-architecture $arch && "; done
    command+="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    say "missing for '$*': $what"
    say "install as root with: sudo sh -c '$command'"
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
for arch in "${missing_arch[@]}"; do
    say "adding the architecture $arch (dpkg --add-architecture $arch)"
    dpkg --add-architecture "$arch"
done
say "updating the package lists (apt-get update)"
apt-get -q update >/dev/null
if [ ${#missing[@]} -gt 0 ]; then
    say "installing for '$*': ${missing[*]}"
    apt-get -q install -y --no-install-recommends "${missing[@]}"
    for package in "${missing[@]}"; do
        installed "$package" || { echo "install-deps: $package is still not installed" >&2; exit 1; }
    done
    say "installed: ${missing[*]}"
fi
