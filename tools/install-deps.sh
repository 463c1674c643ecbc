#!/usr/bin/env bash
# Installs the Debian packages that a job needs, when they are missing.
#
#   tools/install-deps.sh SET...
#
#   build     the programs: compiler, CMake, the SCSI sense library
#   medium    the boot medium: its kernel's source (linux-source-6.1) and
#             what building it takes, clang-15, lld-15 and llvm-15 for the
#             i486 runtime and program (python3 for compiler-rt's CMake),
#             and the tools that write the media
#             (mtools, syslinux, isolinux, xorriso, cpio, xz); a deb-src
#             entry for the archive the machine already uses; and the source
#             packages musl, llvm-toolchain-15 and sg3-utils, fetched with
#             apt-get source (checked against the archive's signed lists)
#             into the cache the runtime build reads (ROMBURN_CACHE/src):
#             no build fetches anything
#   test      the tests: GoogleTest, the QEMU check (QEMU, a kernel, a static
#             busybox, cpio, readelf), the manual-page check (mandoc), the
#             package checks (lintian; file for CPack, man for the installed
#             page), and the medium set (the boot tests build and boot the
#             media)
#   bench     the benchmarks (Google Benchmark)
#   fuzz      make fuzz: clang and its libFuzzer runtime, and GoogleTest (the
#             targets share the tests' folder and fixtures)
#   lint      make lint: clang-format, clang-tidy and shellcheck
#   package   the Debian package (dpkg-shlibdeps, file)
#   ninja     the Ninja generator, which .ci/run builds the programs with too
#   fresh     tools/fresh-machine-check.sh: debootstrap (and git, unshare)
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

# The boot medium's kernel and i486 runtime, and the tools that write it.
medium_packages() {
    echo linux-source-6.1 bc flex bison libelf-dev libssl-dev perl rsync \
        clang-15 lld-15 llvm-15 dpkg-dev python3 \
        mtools syslinux syslinux-common isolinux xorriso cpio xz-utils binutils
}

# The packages of one set. A new set is one more entry here.
packages_of() {
    case "$1" in
        build) echo build-essential cmake make libsgutils2-dev ;;
        medium) medium_packages ;;
        test) echo libgtest-dev libgmock-dev mandoc util-linux lintian man-db file "$(qemu_check_packages)" "$(medium_packages)" ;;
        bench) echo libbenchmark-dev ;;
        fuzz) echo clang libclang-rt-dev libgtest-dev libgmock-dev ;;
        lint) echo clang-format clang-tidy shellcheck ;;
        package) echo dpkg-dev file ;;
        ninja) echo ninja-build ;;
        fresh) echo debootstrap git util-linux ;;
        *) return 1 ;;
    esac
}

# Sets that fetch source packages (apt-get source) and so need deb-src.
needs_sources() {
    case "$1" in
        medium|test) return 0 ;;
        *) return 1 ;;
    esac
}

# The deb-src entry: the same archives, suites and keys as the machine's
# own deb822 entries (/etc/apt/sources.list.d/*.sources, Types: deb), so
# apt checks the source packages' signatures as it does the binaries'.
readonly sources_file=/etc/apt/sources.list.d/romburn-deb-src.sources
readonly sources_list_file=/etc/apt/sources.list.d/romburn-deb-src.list
have_deb_src() {
    grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}
deb_src_stanzas() {  # the deb822 entries; one-line ones: deb_src_lines
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        if [ ! -f "$file" ] || [ "$file" = "$sources_file" ]; then continue; fi
        awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && uris != "")
                    printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n%s\n", uris, suites, components, signed
                types = uris = suites = components = signed = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^Types:/ { types = substr($0, 8) }
            /^URIs:/ { uris = substr($0, 7) }
            /^Suites:/ { suites = substr($0, 9) }
            /^Components:/ { components = substr($0, 13) }
            /^Signed-By:/ { signed = $0 "\n" }
            END { flush() }' "$file"
    done
}
deb_src_lines() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        if [ ! -f "$file" ] || [ "$file" = "$sources_list_file" ]; then continue; fi
        sed -n 's/^deb \(.*\)$/deb-src \1/p' "$file"
    done
}

# The source packages the medium's runtime is built from, fetched into the
# cache that tools/medium/build-runtime.sh reads (ROMBURN_CACHE, default
# ~/.cache/romburn), so that no build fetches anything. apt-get source checks
# each file against the archive's signed lists; a file already there that
# matches them is kept. Needs no root.
# shellcheck source=tools/medium/sources.sh
. "$(dirname "$0")/medium/sources.sh"
fetch_medium_sources() {
    local folder package version log
    folder=$(medium_source_folder "${ROMBURN_CACHE:-$HOME/.cache/romburn}")
    for package in $medium_source_packages; do
        version=$(medium_source_version "$package")
        if [ -z "$version" ]; then
            echo "install-deps: apt knows no source of $package: run apt-get update (as root), then tools/install-deps.sh medium again" >&2
            exit 1
        fi
        medium_source_present "$folder" "$package" "$version" && continue
        say "fetching the source package $package $version into $folder (apt checks it against the archive's signed lists)"
        mkdir -p "$folder"
        log=$(mktemp)
        if ! (cd "$folder" && apt-get source -q --download-only "$package=$version") >"$log" 2>&1 ||
            ! medium_source_present "$folder" "$package" "$version"; then
            cat "$log" >&2
            rm -f "$log"
            echo "install-deps: could not fetch the source package $package $version" >&2
            exit 1
        fi
        rm -f "$log"
    done
}

# Installed for the host's architecture (or as an "all" package).
installed() {
    local native
    native=$(host_arch)
    dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$1" 2>/dev/null |
        awk -v native="$native" '
            $1 == "installed" && ($2 == native || $2 == "all") { found = 1 }
            END { exit !found }'
}

if [ $# -eq 0 ]; then
    echo "usage: tools/install-deps.sh SET...   (SET: build, medium, test, bench, fuzz, lint, package, ninja, fresh)" >&2
    exit 2
fi

wanted=() want_sources=0
for set in "$@"; do
    if ! list=$(packages_of "$set"); then
        echo "install-deps: unknown set '$set' (known: build, medium, test, bench, fuzz, lint, package, ninja, fresh)" >&2
        exit 2
    fi
    for package in $list; do wanted+=("$package"); done
    if needs_sources "$set"; then want_sources=1; fi
done

if ! command -v dpkg-query >/dev/null; then
    say "no dpkg-query: not a Debian system; install by hand the equivalents of: ${wanted[*]}"
    exit 0
fi

missing=()
for package in "${wanted[@]}"; do
    installed "$package" || [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done
missing_sources=0
if [ $want_sources = 1 ] && ! have_deb_src; then missing_sources=1; fi
if [ ${#missing[@]} -eq 0 ] && [ $missing_sources = 0 ]; then
    [ $want_sources = 0 ] || fetch_medium_sources
    exit 0
fi

what="${missing[*]}"
[ $missing_sources = 0 ] || what="a deb-src entry (for apt-get source) and $what"

if [ "$(id -u)" -ne 0 ]; then
    command=""
    [ $missing_sources = 0 ] || command+="tools/install-deps.sh $* && "
    command+="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    say "missing for '$*': $what"
    say "install as root with: su -c '$command'   (or: sudo sh -c '$command')"
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ $missing_sources = 1 ]; then
    stanzas=$(deb_src_stanzas) lines=$(deb_src_lines)
    [ -n "$stanzas$lines" ] || { echo "install-deps: no Debian archive entry in /etc/apt to add a deb-src entry for" >&2; exit 1; }
    if [ -n "$stanzas" ]; then
        say "adding the source entries $sources_file (deb-src of the archives in use)"
        printf '# Added by tools/install-deps.sh: the sources of the archives in use.\n%s\n' "$stanzas" >"$sources_file"
    fi
    if [ -n "$lines" ]; then
        say "adding the source entries $sources_list_file (deb-src of the archives in use)"
        printf '# Added by tools/install-deps.sh: the sources of the archives in use.\n%s\n' "$lines" >"$sources_list_file"
    fi
fi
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
[ $want_sources = 0 ] || fetch_medium_sources
