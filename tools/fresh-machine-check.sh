#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12, as a new user meets them.
#
#   tools/fresh-machine-check.sh [--keep]
#
# A Debian 12 root as debootstrap makes it, from the archive this machine's
# apt already uses, with only git added; the tree's committed HEAD cloned
# into its /root/romburn with that git; then the two command lines of the
# README's first fenced block, taken from the README of that clone, run there
# as root one after the other, with /proc, /sys and /dev mounted in the root
# for them and unmounted after. It fails unless the first one ends with the
# line "exit status: 64" and the second passes every test with none skipped.
#
# The pristine root is made once and kept as a tarball in ROMBURN_CACHE
# (default ~/.cache/romburn), under a hash of the mirror, the suite, the
# architecture and debootstrap's version, so a run costs the commands' own
# time. Each run unpacks it into a new folder under /var/tmp, removed after
# (--keep leaves it, and the logs, for a look). Runs as root (debootstrap,
# chroot, mount); installs debootstrap when missing.
set -euo pipefail

readonly suite=bookworm
readonly included=git
readonly clone=/root/romburn

say() { echo "fresh-machine: $*"; }
fail() { echo "fresh-machine: $*" >&2; exit 1; }

# Inside a mount namespace of its own (below): the file systems the commands
# need, mounted in the root, the commands run, and the file systems
# unmounted again. Nothing mounted here is seen outside the namespace, so a
# run that is killed leaves no mount behind, and the folder can be removed
# without reaching the machine's own /dev.
if [ "${1:-}" = --in-namespace ]; then
    root=$2 logs=$3
    shift 3
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
    status=0
    index=0
    for line in "$@"; do
        index=$((index + 1))
        say "command $index, in $clone: $line"
        start=$SECONDS
        set +e
        chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
            TERM="${TERM:-dumb}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            /bin/bash -c "cd $clone && $line" </dev/null 2>&1 | tee "$logs/command-$index.log"
        rc=${PIPESTATUS[0]}
        set -e
        echo "$rc $((SECONDS - start))" >"$logs/command-$index.status"
        say "command $index ended with status $rc after $((SECONDS - start)) s"
        if [ "$rc" -ne 0 ]; then status=1; break; fi
    done
    umount -R "$root/dev"
    umount "$root/sys"
    umount "$root/proc"
    exit $status
fi

keep=0
case "${1:-}" in
    "") ;;
    --keep) keep=1 ;;
    *) echo "usage: tools/fresh-machine-check.sh [--keep]" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || fail "runs as root (debootstrap, chroot and mount need it)"

tree=$(cd "$(dirname "$0")/.." && pwd)
this=$tree/tools/fresh-machine-check.sh
begin=$SECONDS
bash "$tree/tools/install-deps.sh" fresh

# The Debian archives this machine's apt uses for the suite, as one-line
# entries: "URI SUITE COMPONENT", the main archive first.
archives() {
    # shellcheck disable=SC2016 # apt's own placeholders, not the shell's
    apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' 2>/dev/null |
        awk -v suite="$suite" '$2 == suite || index($2, suite "-") == 1' | sort -u -k2,2 -k1,1
}
if [ -z "$(archives)" ]; then
    say "reading the package lists (apt-get update)"
    apt-get -q update >/dev/null
fi
entries=$(archives)
mirror=$(awk -v suite="$suite" '$2 == suite { print $1; exit }' <<<"$entries")
[ -n "$mirror" ] || fail "this machine's apt uses no archive for $suite"

arch=$(dpkg --print-architecture)
cache=${ROMBURN_CACHE:-$HOME/.cache/romburn}
key=$( { echo "$mirror $suite $arch $included"; dpkg-query -W -f='${Version}\n' debootstrap; echo "$entries"; } |
       sha256sum | cut -c1-16)
tarball=$cache/fresh-root-$suite-$arch-$key.tar.gz

mkdir -p "$cache"
if [ ! -f "$tarball" ]; then
    say "making the pristine root: debootstrap $suite from $mirror, with $included (once; later runs unpack $tarball)"
    start=$SECONDS
    staging=$(mktemp -d /var/tmp/romburn-debootstrap.XXXXXX)
    trap 'rm -rf "$staging"' EXIT
    debootstrap --arch="$arch" --include="$included" "$suite" "$staging/root" "$mirror" >"$staging/debootstrap.log" 2>&1 ||
        { tail -n 30 "$staging/debootstrap.log" >&2; fail "debootstrap failed"; }
    # The archives a Debian 12 install lists: the same ones as this machine.
    awk '{ print "deb " $0 }' <<<"$entries" >"$staging/root/etc/apt/sources.list"
    tar --numeric-owner -czf "$tarball.new" -C "$staging/root" .
    mv "$tarball.new" "$tarball"
    # A root made for other archives or another debootstrap is not used again.
    find "$cache" -maxdepth 1 -name "fresh-root-$suite-$arch-*.tar.gz" ! -name "${tarball##*/}" -delete
    rm -rf "$staging"
    trap - EXIT
    say "pristine root made in $((SECONDS - start)) s: $tarball ($(du -h "$tarball" | cut -f1))"
fi

work=$(mktemp -d /var/tmp/romburn-fresh.XXXXXX)
passed=0
cleanup() {  # the root goes unless kept; the logs stay after a failure
    if [ $keep = 1 ]; then say "left for a look: $work"; return; fi
    rm -rf "$root"
    if [ $passed = 1 ]; then rm -rf "$work"; else say "the logs are in $logs"; fi
}
trap cleanup EXIT
root=$work/root
logs=$work/logs
mkdir -p "$root" "$logs"
start=$SECONDS
tar --numeric-owner -xpzf "$tarball" -C "$root"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# The tree as a clone sees it: its committed HEAD, through the root's own git.
git -C "$tree" bundle create "$root/tmp/romburn.bundle" HEAD 2>/dev/null
chroot "$root" git -c advice.detachedHead=false clone -q /tmp/romburn.bundle "$clone"
rm "$root/tmp/romburn.bundle"
say "fresh root ready in $((SECONDS - start)) s: $root, $(git -C "$tree" log -1 --format='%h %s') cloned into $clone"

# The README's first fenced block: exactly two command lines.
mapfile -t commands < <(awk '/^```/ { if (inside) exit; inside = 1; next } inside && NF' "$root$clone/README.md")
[ ${#commands[@]} -eq 2 ] ||
    fail "the README's first fenced block holds ${#commands[@]} lines, not the two commands: ${commands[*]}"

set +e
unshare --mount --propagation private bash "$this" --in-namespace "$root" "$logs" "${commands[@]}"
ran=$?
set -e

verdict=0
read -r demo_status demo_seconds <"$logs/command-1.status" || demo_status=missing
if [ "$demo_status" != 0 ] || [ "$(tail -n 1 "$logs/command-1.log")" != "exit status: 64" ]; then
    echo "fresh-machine: the first command (${commands[0]}) did not end with \"exit status: 64\" and status 0" >&2
    verdict=1
fi
if [ $verdict = 0 ]; then
    read -r test_status test_seconds <"$logs/command-2.status" || test_status=missing
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/command-2.log" | tail -n 1)
    if [ "$test_status" != 0 ] || [ -z "$summary" ]; then
        echo "fresh-machine: the second command (${commands[1]}) failed (status $test_status)" >&2
        verdict=1
    elif ! grep -qE '^100% tests passed, 0 tests failed' <<<"$summary" ||
        grep -qE 'tests did not run|\(Skipped\)|\(Not Run\)|\(Disabled\)' "$logs/command-2.log"; then
        echo "fresh-machine: the second command (${commands[1]}) did not pass every test with none skipped: $summary" >&2
        grep -E '\((Skipped|Not Run|Disabled)\)' "$logs/command-2.log" >&2 || true
        verdict=1
    fi
fi
[ $ran = 0 ] || verdict=1
if [ $verdict != 0 ]; then
    fail "FAILED after $((SECONDS - begin)) s (logs: $logs)"
fi
passed=1
say "passed in $((SECONDS - begin)) s: \"${commands[0]}\" in ${demo_seconds} s, \"${commands[1]}\" in ${test_seconds} s ($summary)"
