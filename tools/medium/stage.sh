# shellcheck shell=bash
# Sourced by build-kernel.sh and build-runtime.sh: one stage of a long
# build, run quietly with its output appended to a log, that says what it
# does and how far it is. It prints one line when the stage starts, one
# every 15 s while it runs (the time so far and, where the stage's output
# tells, how far its compile is), and one when it ends with the time it
# took. A stage that fails shows the end of the log and ends the script.
#
#   stage PREFIX LOG WHAT COMMAND...
#
# Changing this file changes only what the builds print, so the caches'
# keys leave it out.

readonly stage_interval_seconds=15

# How far the compile in the log's text from byte OFFSET on is: CMake's
# last "[ NN%]" step, or else how many files Kbuild has compiled.
stage_how_far() {  # LOG OFFSET
    local percent files
    percent=$(tail -c +"$2" "$1" | grep -oE '^\[ *[0-9]+%\]' | tail -n 1 | tr -dc '0-9')
    if [ -n "$percent" ]; then
        echo ", at $percent% of its build steps"
        return
    fi
    files=$(tail -c +"$2" "$1" | grep -cE '^  (CC|AS|HOSTCC|CPP)  ')
    [ "$files" -eq 0 ] || echo ", $files files compiled"
}

stage() {
    local prefix=$1 log=$2 what=$3 began=$SECONDS offset pid status next
    shift 3
    offset=$(($(stat -c %s "$log") + 1))
    echo "$prefix: $what"
    ( "$@" ) >>"$log" 2>&1 &
    pid=$!
    next=$((began + stage_interval_seconds))
    while kill -0 "$pid" 2>/dev/null; do
        sleep 1
        if [ $SECONDS -ge $next ] && kill -0 "$pid" 2>/dev/null; then
            echo "$prefix: $what: $((SECONDS - began)) s so far$(stage_how_far "$log" "$offset")"
            next=$((next + stage_interval_seconds))
        fi
    done
    status=0
    wait "$pid" || status=$?
    if [ $status -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "$prefix: $what failed after $((SECONDS - began)) s (the whole log: $log)" >&2
        exit 1
    fi
    echo "$prefix: $what: done in $((SECONDS - began)) s"
}
