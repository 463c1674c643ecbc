#!/usr/bin/env bash
# The bash completion of the ROMBURN programs: each completion function run
# as bash-completion runs it (COMP_WORDS, COMP_CWORD), in a folder with two
# images, and the words it offers compared with the words expected.
#   completion_test.sh COMPLETION_SCRIPT WORK_DIR
set -uo pipefail
script=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
: >NEW.BIN
: >OLD.BIN
# shellcheck source=/dev/null
source "$script" || { echo "cannot source $script"; exit 1; }

failures=0
# expect "WORD WORD..." PROGRAM WORD... : the last word is the one completed.
expect() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    local function
    function=$(complete -p "$1" 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    if [ -z "$function" ]; then
        echo "FAILED: no completion for $1"
        failures=$((failures + 1))
        return
    fi
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$want" ]; then
        echo "FAILED: $* -> '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}

for program in romburn romburn-sim romburn-info; do
    expect "NEW.BIN OLD.BIN" "$program" ""
    expect "NEW.BIN" "$program" "N"
    expect "--help --version -h" "$program" "-"
    expect "/PM /PMN /PS /PSN /SM /SMN /SS /SSN" "$program" NEW.BIN ""
    expect "/SS /SSN" "$program" NEW.BIN "/SS"
    expect "" "$program" NEW.BIN /SS ""
    expect "" "$program" --help ""
done
expect "--layout" romburn-mkimage --l
expect "--revision --rom-size" romburn-mkimage OUT.BIN --r
expect "N std" romburn-mkimage OUT.BIN --layout ""
expect "" romburn-mkimage --size ""
expect "NEW.BIN OLD.BIN" romburn-mkimage --size 65536 ""
expect "--drive" romburn-mkimage --size 65536 OUT.BIN --d

expect "--floppy" romburn-bootimage --f
expect "--output" romburn-bootimage NEW.BIN --ou
expect "" romburn-bootimage --auto ""
expect "NEW.BIN OLD.BIN" romburn-bootimage --auto "NEW.BIN /SM" ""
expect "NEW.BIN" romburn-bootimage -o N

# --layout=WORD, split by readline at '=': the layout's words all the same.
expect "N std" romburn-mkimage OUT.BIN --layout =
expect "N std" romburn-mkimage OUT.BIN --layout = ""
expect "std" romburn-mkimage OUT.BIN --layout = s

# Names with a blank or a quote, typed with a backslash or in quotes, are
# looked up by their names; readline quotes what it puts back and gives a
# folder its slash, as every program's completion asks (-o filenames).
for program in romburn romburn-sim romburn-info romburn-mkimage romburn-bootimage; do
    case $(complete -p "$program" 2>/dev/null) in
        *"-o filenames"*) ;;
        *) echo "FAILED: $program is completed without -o filenames"; failures=$((failures + 1)) ;;
    esac
done
mkdir -p names/"NEW FOLDER" && : >names/"NEW X.BIN" && : >names/"it's.bin" && cd names || exit 1
expect "NEW FOLDER NEW X.BIN" romburn-info 'NEW\ '
expect "NEW X.BIN" romburn-info 'NEW\ X'
expect "NEW X.BIN" romburn-sim '"NEW X'
expect "it's.bin" romburn "it\\'"
expect "NEW FOLDER" romburn-bootimage -o 'NEW\ F'
expect "NEW X.BIN" romburn-mkimage "'NEW X"
cd .. || exit 1

[ "$failures" -eq 0 ] && echo "completion: every case as expected"
exit $((failures > 0))
