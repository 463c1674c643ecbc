#!/bin/bash
# romburn-bootimage(1): clean under mandoc's lint at warning level, and it
# describes every option the program's --help lists.
#
#   manpage_test.sh MANPAGE BOOTIMAGE
#
# Exit 77 without mandoc (unless ROMBURN_REQUIRE_QEMU=1, as in CI, then 1).
set -u
manpage=$1 bootimage=$2
if ! command -v mandoc >/dev/null; then
    [ "${ROMBURN_REQUIRE_QEMU:-0}" = 1 ] && { echo "FAILED: mandoc not found (install mandoc)" >&2; exit 1; }
    echo "SKIPPED: man page not checked: mandoc not found (install mandoc)"
    exit 77
fi
failures=0
if ! mandoc -T lint -W warning "$manpage"; then
    echo "FAILED: mandoc -T lint -W warning $manpage" >&2; failures=$((failures + 1))
fi
text=$(mandoc -T ascii "$manpage" | sed 's/.\x08//g')
for option in $("$bootimage" --help | grep -oE -- '(^| )--?[a-z]+' | tr -d ' ' | sort -u); do
    grep -qF -- "$option" <<<"$text" || { echo "FAILED: the man page does not describe $option" >&2; failures=$((failures + 1)); }
done
grep -qF ROMBURN_CACHE <<<"$text" || { echo "FAILED: the man page does not describe ROMBURN_CACHE" >&2; failures=$((failures + 1)); }
[ $failures -eq 0 ] || exit 1
echo "ok: the man page is clean and describes every option"
