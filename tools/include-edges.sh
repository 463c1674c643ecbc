#!/usr/bin/env bash
# The include edges no file may cross (HACKING.md, "Who may include whom").
#
#   tools/include-edges.sh [ROOT]
#
# Reads every C++ file of ROOT (the top of the tree; by default the one
# this script is in) under src/, tools/ and bench/, resolves each include
# as the compiler would find it (a quoted one beside the file, then under
# src/, tools/ and tests/; one in angle brackets under those three only, and
# when it is in none of them, it is a system header and left alone), and
# prints one line for each include that crosses a forbidden edge:
#
#   FILE: includes "HEADER" (PART): WHY    (or <HEADER>)
#
# PART is the folder the header was found in (src/sim, tools, tests, ...),
# or "not in the tree". Ends with status 1 when it printed a line. The
# fuzz targets are part of the test suite (built only with it) and use its
# fixtures; the tests may include anything.
set -uo pipefail

root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

core='src/(driver|device|packet|image|flash|sense)'
back_ends='src/(hw|channel|sim|sim_program|replay|trace|medium)'

# rule FROM TO WHY: a file whose part matches FROM may not include a header
# whose part matches TO (extended regular expressions, matched whole). The
# first rule that matches gives the line's WHY.
from_rules=() to_rules=() why_rules=()
rule() { from_rules+=("$1") to_rules+=("$2") why_rules+=("$3"); }
rule 'src/.*' '(tools|tests|bench|fuzz|not in the tree)' 'src/ includes only from src/'
rule '.*' 'tests' 'only the tests and the fuzz targets include from tests/'
rule "$core" "$back_ends" 'the core includes no back end and no trace'
rule "$core" 'src/(notes|signals|terminal)' "the core says its notes through the platform, not the back ends' notes"
rule 'src/(platform|no_ports)' "$back_ends" 'a platform of the seam includes no back end'
rule 'src/channel' 'src/(hw|sim|sim_program|replay|trace|medium)' 'the channel rules reach no port and no machine'
rule 'src/medium' 'src/(sim|sim_program|replay|trace)' 'the medium reaches the machine only through medium_system.h'
rule 'src/medium' 'src/hw' "only the medium's linux_system.* includes the real back end"
rule 'src/(sim|replay)' 'src/(hw|channel|sim_program|medium)' 'the machine and the replay know no program and no real back end'
rule 'src/sim' 'src/replay' 'the simulated machine knows no replay'
rule 'src/replay' 'src/sim' 'the replay is the whole machine; it needs no simulated one'
rule 'src/hw' 'src/(sim|sim_program|replay|medium)' 'the real back end knows no simulated machine, no replay and no medium'
rule 'src/trace' 'src/(hw|channel|sim|sim_program|replay|medium)' 'the trace records any platform; it knows none'

# except FILE TO: a file (an extended regular expression over its path)
# allowed across one edge.
except_files=() except_to=()
except() { except_files+=("$1") except_to+=("$2"); }
except 'src/medium/linux_system\.(h|cpp)' 'src/hw'

# The part a path of the tree belongs to, in $part: src/FOLDER, tools,
# tests, bench, fuzz or "not in the tree". (Results go through variables,
# not command substitution: a subshell per include made the step slow.)
part_of() {
    case "$1" in
        src/*/*) local rest=${1#src/}; part="src/${rest%%/*}" ;;
        tools/* | tests/* | bench/* | fuzz/*) part=${1%%/*} ;;
        *) part="not in the tree" ;;
    esac
}

# Where HEADER, included by FILE, is found, in $path, from the top of the
# tree; empty when it is nowhere. FORM is " for a quoted include, < for one
# in angle brackets, which is not looked for beside the file.
resolve() {
    local file=$1 form=$2 header=$3 candidate candidates=()
    path=''
    if [ "$form" = '"' ]; then candidates+=("${file%/*}/$header"); fi
    candidates+=("src/$header" "tools/$header" "tests/$header")
    for candidate in "${candidates[@]}"; do
        if [ -f "$candidate" ]; then
            case "$candidate" in
                *..*) candidate=$(realpath -m --relative-to=. "$candidate") ;;
            esac
            path=$candidate
            return
        fi
    done
}

allowed() {
    local file=$1 to=$2 k
    for k in "${!except_files[@]}"; do
        if [[ $file =~ ^(${except_files[k]})$ && $to =~ ^(${except_to[k]})$ ]]; then return 0; fi
    done
    return 1
}

# The C++ files: the tracked ones in a git checkout, otherwise every one found.
list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel)" = "$(pwd -P)" ]; then
        git ls-files -- 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.h'
    else
        find src tools bench \( -name '*.cpp' -o -name '*.h' \) -type f 2>/dev/null | sort
    fi
}

# Every include of every file, one line each: FILE, a tab, then " or <
# and the header's name (one awk over all files: a process per file made
# the step slow).
includes() {
    # shellcheck disable=SC2016 # the program is awk's, its $0 is awk's own
    list_files | tr '\n' '\0' | xargs -0 -r awk '
        match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/) {
            text = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", text); sub(/"$/, "", text)
            print FILENAME "\t\"" text; next
        }
        match($0, /^[ \t]*#[ \t]*include[ \t]*<[^>]*>/) {
            text = substr($0, RSTART, RLENGTH); sub(/^[^<]*</, "", text); sub(/>$/, "", text)
            print FILENAME "\t<" text
        }'
}

found=0
while IFS=$'\t' read -r file include; do
    part_of "$file"
    from=$part
    form=${include:0:1}
    header=${include:1}
    resolve "$file" "$form" "$header"
    if [ -n "$path" ]; then
        part_of "$path"
        to=$part
    elif [ "$form" = '"' ]; then
        to="not in the tree"
    else
        continue
    fi
    [ "$to" != "$from" ] || continue
    for k in "${!from_rules[@]}"; do
        if [[ $from =~ ^(${from_rules[k]})$ && $to =~ ^(${to_rules[k]})$ ]]; then
            if ! allowed "$file" "$to"; then
                if [ "$form" = '"' ]; then shown="\"$header\""; else shown="<$header>"; fi
                echo "$file: includes $shown ($to): ${why_rules[k]}"
                found=1
            fi
            break
        fi
    done
done < <(includes)
exit $found
