#!/bin/sh
# make, on a machine that may not have it yet: a fresh Debian 12 has no
# make. As root it installs what building the programs needs (make among
# it, through tools/install-deps.sh build) when make is missing, then runs
# make in this folder with the same arguments:
#
#   sh make.sh demo     the programs, and an update on the simulated PC
#   sh make.sh test     every test
#   sh make.sh TARGET   any target of the Makefile
#
# Each make target then installs the rest of what it needs itself.
set -eu
cd "$(dirname "$0")"
if ! command -v make >/dev/null 2>&1; then
    bash tools/install-deps.sh build
fi
exec make "$@"
