#!/bin/busybox sh
# shellcheck shell=dash
# /init of the QEMU check's initramfs: runs every scenario on the serial
# console between markers (and the traces of the scenarios in /traced.txt
# after their transcripts), then powers the machine off.
bb=/bin/busybox
$bb mount -t proc proc /proc
$bb mount -t sysfs sysfs /sys
$bb mount -t devtmpfs devtmpfs /dev
# The firmware leaves escape sequences on the last console line: start afresh.
echo
echo "=== IOPORTS"
$bb cat /proc/ioports
echo "=== IOPORTS END"
cd /images || { echo "=== NO /images"; $bb poweroff -f; }
while IFS='|' read -r name input args; do
    case "$name" in ''|'#'*) continue ;; esac
    if [ "$input" = console ]; then input=/dev/console; else input=/dev/null; fi
    trace=
    if $bb grep -qx "$name" /traced.txt; then trace=/tmp/$name.trace; fi
    echo "=== BEGIN $name"
    # $args is split into words on purpose: it is the command line. An empty
    # ROMBURN_TRACE records nothing.
    # shellcheck disable=SC2086
    ROMBURN_TRACE=$trace /bin/romburn $args <"$input" 2>&1
    status=$?
    printf '\n=== END %s status=%d\n' "$name" "$status"
    if [ -n "$trace" ]; then
        echo "=== TRACE BEGIN $name"
        $bb cat "$trace"
        echo "=== TRACE END $name"
    fi
done </scenarios.txt
echo "=== ALL DONE"
$bb poweroff -f
