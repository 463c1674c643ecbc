# shellcheck shell=bash
# Sourced by tools/install-deps.sh, which fetches them, and by
# build-runtime.sh, which builds from them and fetches nothing: the Debian
# source packages the medium's i486 runtime is built from, the version of
# each that the archive's lists offer, and whether a folder holds a
# package's files exactly as those signed lists describe them.

# shellcheck disable=SC2034 # read by the scripts that source this file
readonly medium_source_packages="musl sg3-utils llvm-toolchain-15"

# The folder of the kept source packages in the cache CACHE.
medium_source_folder() {  # CACHE
    echo "$1/src"
}

# The newest version of a source package that the archive's lists offer
# (empty when apt knows no source of it: no deb-src entry).
medium_source_version() {  # PACKAGE
    apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -V | tail -n 1
}

# True when FOLDER holds every file of PACKAGE=VERSION with the size and the
# SHA256 hash that apt's lists give. apt-get source --print-uris reads the
# lists only and fetches nothing; it leaves out the files that the current
# folder already holds, so it runs in / (which holds none of them).
medium_source_present() {  # FOLDER PACKAGE VERSION
    local uris uri name size hash
    uris=$(cd / && apt-get source -qq --print-uris "$2=$3" 2>/dev/null | grep "^'") || return 1
    [ -n "$uris" ] || return 1
    while read -r uri name size hash; do
        : "$uri"
        [ -f "$1/$name" ] && [ "$(stat -c %s "$1/$name")" = "$size" ] || return 1
        [ "${hash%%:*}" = SHA256 ] && [ "$(sha256sum "$1/$name" | cut -d' ' -f1)" = "${hash#SHA256:}" ] || return 1
    done <<<"$uris"
}
