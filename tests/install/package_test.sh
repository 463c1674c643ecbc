#!/usr/bin/env bash
# The Debian package, made as `make package` makes it (CPack from the build
# tree), then checked in one of two ways:
#   package_test.sh lintian BUILD_DIR WORK_DIR   lintian finds no error or
#       warning beyond the overrides the package carries (skipped, status 77,
#       when lintian is not installed)
#   package_test.sh dpkg BUILD_DIR WORK_DIR      installed with dpkg into a
#       root of its own (dpkg --root, so the host's packages are untouched):
#       every file dpkg lists is there, `man romburn` shows the page and
#       `romburn --version` answers; then `dpkg -r` leaves no file behind
#       (outside dpkg's own database and log under var/)
set -uo pipefail
mode=$1 build=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1

fail() {
    echo "FAILED: $*"
    exit 1
}

if [ "$mode" = lintian ] && ! command -v lintian >/dev/null; then
    echo "lintian is not installed (tools/install-deps.sh test installs it): skipped"
    exit 77
fi
if ! command -v dpkg-deb >/dev/null; then
    echo "no dpkg-deb: not a Debian system: skipped"
    exit 77
fi

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack could not make the package"; }
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one .deb in $work/out, found: ${debs[*]}"
fi
deb=${debs[0]}
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)

case $mode in
lintian)
    # Overrides are read from the package itself (usr/share/lintian/overrides).
    lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.txt" 2>&1
    status=$?
    grep -v '^running with root privileges' "$work/lintian.txt"
    [ $status -eq 0 ] || fail "lintian reports errors or warnings for $deb"
    grep -E '^[EW]: ' "$work/lintian.txt" && fail "lintian tags above are neither fixed nor overridden"
    echo "lintian: $deb clean"
    ;;
dpkg)
    root=$work/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log" || exit 1
    : >"$root/var/lib/dpkg/status"
    # The libraries the package depends on live on the host, not in this
    # root's empty database.
    dpkg --root="$root" --force-not-root --force-depends -i "$deb" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; fail "dpkg -i $deb"; }

    dpkg --root="$root" -L "$package" >"$work/files.txt" || fail "dpkg -L $package"
    [ -s "$work/files.txt" ] || fail "dpkg lists no file of $package"
    while IFS= read -r path; do
        [ "$path" = /. ] && continue
        [ -e "$root$path" ] || fail "dpkg lists $path, which is not in the root"
    done <"$work/files.txt"
    grep -qx /usr/bin/romburn "$work/files.txt" || fail "the package holds no /usr/bin/romburn"

    # The page as `man` finds it, rendered without a pager.
    MANPATH=$root/usr/share/man MANPAGER=cat MANWIDTH=80 man romburn >"$work/man.txt" 2>"$work/man.err" ||
        { cat "$work/man.err"; fail "man romburn"; }
    grep -q 'ATAPI' "$work/man.txt" || fail "man romburn does not show the romburn page"
    # --version is answered before any port is named or reached. As root the
    # program is run as nobody, with every capability dropped, so that it
    # could not reach a port even if it tried.
    run_unprivileged=()
    if [ "$(id -u)" -eq 0 ]; then
        command -v setpriv >/dev/null ||
            fail "running as root and setpriv (util-linux) is missing: romburn is not run as root"
        run_unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups
            --inh-caps=-all --bounding-set=-all --no-new-privs)
    fi
    answer=$("${run_unprivileged[@]}" "$root/usr/bin/romburn" --version) || fail "romburn --version"
    [ "$answer" = "romburn $version" ] || fail "romburn --version says '$answer', not 'romburn $version'"

    dpkg --root="$root" --force-not-root -r "$package" >"$work/remove.log" 2>&1 ||
        { cat "$work/remove.log"; fail "dpkg -r $package"; }
    state=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)
    case $state in "" | "un"*) ;; *) fail "after dpkg -r, $package is in state '$state'" ;; esac
    left=$(cd "$root" && find . -path ./var -prune -o -print | grep -vx '\.')
    [ -z "$left" ] || fail "dpkg -r left behind: $left"
    echo "dpkg: $(grep -vc '^/\.$' "$work/files.txt") paths installed and all removed again"
    ;;
*)
    fail "unknown mode '$mode' (lintian or dpkg)"
    ;;
esac
