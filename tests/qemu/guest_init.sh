#!/bin/busybox sh
# /init of the QEMU check's initramfs: runs every scenario on the serial
# console between markers, then powers the machine off.
bb=/bin/busybox
$bb mount -t proc proc /proc
$bb mount -t sysfs sysfs /sys
$bb mount -t devtmpfs devtmpfs /dev
# The firmware leaves escape sequences on the last console line: start afresh.
echo
echo "=== IOPORTS"
$bb cat /proc/ioports
echo "=== IOPORTS END"
cd /images
while IFS='|' read -r name input args; do
    case "$name" in ''|'#'*) continue ;; esac
    if [ "$input" = console ]; then input=/dev/console; else input=/dev/null; fi
    echo "=== BEGIN $name"
    # $args is split into words on purpose: it is the command line.
    /bin/romburn $args <"$input" 2>&1
    status=$?
    printf '\n=== END %s status=%d\n' "$name" "$status"
done </scenarios.txt
echo "=== ALL DONE"
$bb poweroff -f
