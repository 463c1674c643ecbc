#!/bin/busybox sh
# shellcheck shell=dash
# /init of the ROMBURN boot medium, run by the kernel from the initramfs.
#
# The system lives in RAM and loads no kernel module, so no ATA driver holds
# an IDE channel: romburn may drive every channel by port I/O. The console is
# the screen (tty1) and the first serial port (ttyS0), both: everything shown
# goes to each, and a key typed on either counts. The kernel prints nothing on
# the console (quiet, loglevel=0 on its command line).
#
# /etc/romburn/auto, when present, holds romburn's arguments: they run once,
# without a question, and the machine powers off. Otherwise the person picks
# an image and a position, confirms with YES, and may run again.
/bin/busybox --install -s /bin
export PATH=/bin
set -f
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

version=$(cat /etc/romburn/version)

# --- the console: the screen and the first serial port ----------------------

consoles=''
for tty in /dev/tty1 /dev/ttyS0; do
    # A serial port without a UART does not open: it is left out.
    if stty -F "$tty" sane -isig -ixon 2>/dev/null; then consoles="$consoles $tty"; fi
done
case $consoles in *ttyS0*) stty -F /dev/ttyS0 115200 ;; esac
exec </dev/null >/dev/console 2>&1

# Writes standard input to every console.
# shellcheck disable=SC2086 # $consoles: one word per console device
out() { tee -a $consoles >/dev/null; }
# One line each argument.
say() { printf '%s\n' "$@" | out; }

# The keys of every console meet in one FIFO: the menu reads its answers
# there, and romburn gets it as standard input, where a waiting byte is a key.
# dd passes each byte on as it is read (cat would hand the terminal to
# sendfile, which does not return a terminal's line as it comes).
mkfifo /run/keys
exec 3<>/run/keys
for tty in $consoles; do dd if="$tty" of=/run/keys bs=1 2>/dev/null & done

# Lines for the menu (typed characters echo), single keys for romburn.
line_mode() { for tty in $consoles; do stty -F "$tty" icanon echo; done; }
key_mode() { for tty in $consoles; do stty -F "$tty" -icanon -echo min 1 time 0; done; }
# shellcheck disable=SC3045 # busybox ash's read has -n and -t
drop_keys() { while read -r -n 1 -t 0.2 _ <&3; do :; done; }
# Shows a prompt and reads one line of the answer into $answer.
ask() {
    printf '%s' "$1" | out
    answer=''
    read -r answer <&3 || answer=''
}

# --- the IDE positions -------------------------------------------------------

# One port access each, through /dev/port (dd seeks to the port: nothing else
# is read or written).
inb() { dd if=/dev/port bs=1 skip="$1" count=1 2>/dev/null | od -An -tu1 | tr -d ' \n'; }
# shellcheck disable=SC2059 # the format is the byte's octal escape
outb() { printf "\\$(printf %03o "$2")" | dd of=/dev/port bs=1 seek="$1" count=1 conv=notrunc 2>/dev/null; }

readonly status_bsy=128          # Status bit 7: the device is busy
readonly floating_bus=255        # what a channel without devices reads
readonly control_srst=14         # Device Control: SRST with nIEN (and bit 3)
readonly control_masked=10       # Device Control: SRST clear, nIEN set (and bit 3)
readonly select_master=160       # Drive/Head: 0xA0
readonly select_slave=176        # Drive/Head: 0xB0
readonly signature_high=235      # Byte Count High of the ATAPI signature: 0xEB
readonly signature_low=20        # Byte Count Low: 0x14

# The /proc/ioports entries on an IDE channel's ports (command block BASE to
# BASE+7, Device Control CTL), each as "RANGE : NAME", less the PCI bus
# windows that merely contain them.
ide_entries() {
    local base=$1 ctl=$2 line range first last
    while IFS= read -r line; do
        # shellcheck disable=SC2086 # the line's fields, split on purpose
        set -- $line
        range=$1
        first=$((0x${range%-*})) last=$((0x${range#*-}))
        case $* in *" : PCI Bus "*) continue ;; esac
        if [ "$first" -le $((base + 7)) ] && [ "$last" -ge "$base" ]; then
            echo "$*"
        elif [ "$first" -le "$ctl" ] && [ "$last" -ge "$ctl" ]; then
            echo "$*"
        fi
    done </proc/ioports
}

# The names among those entries that are drivers, not the IDE controller's
# own PCI function (which lists the legacy ranges whether a driver is bound
# or not).
ide_holders() {
    ide_entries "$1" "$2" | while IFS= read -r entry; do
        name=${entry#* : }
        case $name in
            [0-9a-f][0-9a-f][0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f].[0-7]) ;;
            *) echo "$name" ;;
        esac
    done
}

# Resets the channel by its SRST bit, which is no command (nothing reaches
# the Command register): each device posts its signature. Then each device is
# selected and its Byte Count registers read. Sets $found_master and
# $found_slave to "ATAPI" or "-", or to why the position was not read.
probe_channel() {
    local base=$1 ctl=$2 holders select found tries status
    holders=$(ide_holders "$base" "$ctl" | tr '\n' ' ')
    if [ -n "$holders" ]; then
        found_master="held by ${holders% }: not probed" found_slave=$found_master
        return
    fi
    if [ "$(inb $((base + 7)))" = $floating_bus ]; then
        found_master=- found_slave=-
        return
    fi
    outb "$ctl" $control_srst
    usleep 10
    outb "$ctl" $control_masked
    usleep 2000
    for select in $select_master $select_slave; do
        outb $((base + 6)) "$select"
        found=-
        tries=0
        while :; do
            status=$(inb $((base + 7)))
            [ "$status" = $floating_bus ] && break
            if [ $((status & status_bsy)) -eq 0 ]; then
                if [ "$(inb $((base + 5)))" = $signature_high ] && [ "$(inb $((base + 4)))" = $signature_low ]; then
                    found=ATAPI
                fi
                break
            fi
            tries=$((tries + 1))
            if [ $tries -ge 100 ]; then found='busy for 10 s: not read'; break; fi
            usleep 100000
        done
        if [ "$select" = "$select_master" ]; then found_master=$found; else found_slave=$found; fi
    done
    outb $((base + 6)) $select_master
}

probe_positions() {
    probe_channel $((0x1F0)) $((0x3F6)); pm=$found_master ps=$found_slave
    probe_channel $((0x170)) $((0x376)); sm=$found_master ss=$found_slave
}

show_positions() {
    say "IDE positions that answer with an ATAPI signature (after a reset, no command sent):" \
        "  /PM  primary master    $pm" \
        "  /PS  primary slave     $ps" \
        "  /SM  secondary master  $sm" \
        "  /SS  secondary slave   $ss"
}

# --- what the medium is ------------------------------------------------------

images=$(cd /images && ls)
image_count=$(echo "$images" | grep -c .)

show_medium() {
    say "" "ROMBURN boot medium $version: updates the flash ROM firmware of an ATAPI CD-ROM drive." \
        "It runs from RAM and loads no ATA driver, so every IDE channel is free."
    held=$( (ide_holders $((0x1F0)) $((0x3F6)); ide_holders $((0x170)) $((0x376))) | sort -u | tr '\n' ' ')
    if [ -z "$held" ]; then
        say "IDE ports in /proc/ioports (no driver holds them):"
    else
        say "IDE ports in /proc/ioports (held by a kernel driver: ${held% }):"
    fi
    (ide_entries $((0x1F0)) $((0x3F6)); ide_entries $((0x170)) $((0x376))) | sort -u | sed 's/^/  /' | out
    say "" "Firmware images on this medium:"
    n=0
    for image in $images; do
        n=$((n + 1))
        printf '  %d  %-12s  %d bytes\n' $n "$image" "$(wc -c <"/images/$image")" | out
    done
    say ""
    show_positions
}

# --- one run of romburn ------------------------------------------------------

# Runs romburn with the words given: its transcript (standard output) on every
# console as it comes, then its notes (standard error), then its exit status.
# The screen is cleared first: romburn places its sense dump by row.
run_romburn() {
    say "" "romburn $*"
    key_mode
    drop_keys
    printf '\033[H\033[2J' | out
    cd /images || return 1
    # shellcheck disable=SC2086 # $consoles: one word per console device
    { romburn "$@" <&3 2>/tmp/notes; echo $? >/tmp/status; } | tee /tmp/transcript $consoles >/dev/null
    cd / || return 1
    line_mode
    if [ -s /tmp/transcript ] && [ "$(tail -c 1 /tmp/transcript | wc -l)" -eq 0 ]; then say ""; fi
    out </tmp/notes
    run_status=$(cat /tmp/status)
    say "romburn exit status: $run_status"
}

# The exit status in words, as the README's table gives them.
status_words() {
    case $1 in
        64) say "That is: the drive took the image and came back with its new firmware; the update is complete." ;;
        65|81) say "That is: the drive reported status $(printf %02Xh "$1") after the transfer (or refused the flash-write" \
                   "command); the firmware was not updated, and the sense data above says why." ;;
        255) say "That is: the flash write was not correctly completed (the drive's final status was neither" \
                 "success nor a reported error)." ;;
        238) say "That is: no ATAPI signature after the reset: no drive, or an ATA disk, at that position." ;;
        0) say "That is: no update was made, or the run was ended early: help, an image that could not be" \
               "read, a key pressed during a wait, or a drive that stopped answering (see the notes above)." \
               "Status 0 never means a completed update." ;;
        *) say "That is not a status romburn gives." ;;
    esac
}

power_off() {
    say "" "Powering off."
    # stty sets the line with TCSADRAIN: it returns once the serial port has
    # sent everything written to it.
    for tty in $consoles; do stty -F "$tty" -echo; done
    poweroff -f
}

# --- unattended: --auto ------------------------------------------------------

if [ -f /etc/romburn/auto ]; then
    line_mode
    probe_positions
    show_medium
    read -r words </etc/romburn/auto
    # The words are split at blanks on purpose: they are romburn's command line.
    # shellcheck disable=SC2086 # the command line's words, split on purpose
    run_romburn $words
    power_off
fi

# --- interactive --------------------------------------------------------------

choose_image() {
    while :; do
        say "" "Firmware images:"
        n=0
        for image in $images; do n=$((n + 1)); printf '  %d  %s\n' $n "$image" | out; done
        ask "Image number (1-$image_count): "
        case $answer in
            ''|*[!0-9]*) ;;
            *) if [ "$answer" -ge 1 ] && [ "$answer" -le "$image_count" ]; then
                   image=$(echo "$images" | sed -n "${answer}p")
                   return
               fi ;;
        esac
        say "Type one of the numbers shown."
    done
}

choose_position() {
    while :; do
        say ""
        show_positions
        say "  (add N to the option word for the N layout of a QX-728K with an NEC IC, such as /SMN)"
        ask "Position (its option word): "
        # shellcheck disable=SC2018,SC2019 # DOS option letters: ASCII only
        option=$(echo "$answer" | tr a-z A-Z)
        case $option in
            /PM|/PS|/SM|/SS|/PMN|/PSN|/SMN|/SSN) return ;;
        esac
        say "Type one of /PM /PS /SM /SS, or one of them with N."
    done
}

position_name() {
    case $1 in
        /PM*) echo "primary master" ;;
        /PS*) echo "primary slave" ;;
        /SM*) echo "secondary master" ;;
        /SS*) echo "secondary slave" ;;
    esac
}

line_mode
probe_positions
show_medium
while :; do
    drop_keys
    choose_image
    choose_position
    say "" "romburn $image $option will rewrite the firmware of the drive at $(position_name "$option")." \
        "Do not switch the PC off while it runs. A key pressed during a wait ends the run."
    ask "Type YES to start (anything else goes back): "
    [ "$answer" = YES ] || continue
    run_romburn "$image" "$option"
    status_words "$run_status"
    while :; do
        ask "R to run again, P to power off: "
        case $answer in
            r|R) break ;;
            p|P) power_off ;;
        esac
    done
    # The drive may have restarted with new firmware: read the positions anew.
    probe_positions
done
