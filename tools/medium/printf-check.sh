#!/bin/bash
# Fails when a string under TREE/src holds a printf conversion of a
# floating-point value (%a, %e, %f, %g in either case, with any flags,
# width, precision and length). The medium's musl is built without them
# (build-runtime.sh): its printf then fails such a call, and nothing the
# medium links may ask for one. Prints each such line as FILE:LINE: TEXT.
# A "%%" is a plain percent sign and is passed over.
#
#   printf-check.sh TREE
#
# Exit 0: none found; 1: some found.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: printf-check.sh TREE" >&2; exit 2; }
cd "$1"
# A string literal with a conversion in it, once every %% is taken out.
conversion='"([^"\\]|\\.)*%[-+ #0]*([0-9]+|\*)?(\.([0-9]+|\*)?)?(hh|h|ll|l|L|j|z|t|q)?[aAeEfFgG]'
# shellcheck disable=SC2016 # the awk program's own $0, not the shell's
found=$(find src -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | LC_ALL=C sort -z |
    conversion=$conversion xargs -0 -r awk '
        { text = $0; gsub(/%%/, "", text) }
        text ~ ENVIRON["conversion"] { printf "%s:%d: %s\n", FILENAME, FNR, $0 }')
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    echo "printf-check: the medium's printf formats no floating point (tools/medium/build-runtime.sh)" >&2
    exit 1
fi
