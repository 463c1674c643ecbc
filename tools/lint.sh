#!/usr/bin/env bash
# make lint: the style and static checks of the sources.
#
#   tools/lint.sh BUILD_DIR
#
# clang-format in check mode over every C++ file (.clang-format), clang-tidy
# over every C++ file the build compiles (.clang-tidy, from BUILD_DIR's
# compile_commands.json), shellcheck over every shell script, the include
# edges (tools/include-edges.sh) and HACKING.md's map of src/. Prints
# each finding; ends with status 1 when any check found something.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

build=${1:-build}
jobs=${JOBS:-5}
failed=()

# Tracked files when this is a git checkout, otherwise every file found.
sources_matching() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -- "$@"
    else
        local pattern args=()
        for pattern in "$@"; do args+=(-o -name "$pattern"); done
        find . -path ./build\* -prune -o \( -false "${args[@]}" \) -print | sed 's|^\./||'
    fi
}

mapfile -t cxx < <(sources_matching '*.cpp' '*.h')
echo "lint: clang-format (${#cxx[@]} files)"
clang-format --dry-run --Werror "${cxx[@]}" || failed+=(clang-format)

# Dependencies run one way: no include crosses an edge HACKING.md's map
# forbids (src/ on tools/ or tests/, the core on a back end, the medium on
# the simulated machine or the trace, ...; tools/include-edges.sh has the
# rules).
echo "lint: include edges (tools/include-edges.sh)"
bash tools/include-edges.sh . || failed+=(includes)

# HACKING.md's map of the tree names every folder of src/, and no other.
echo "lint: HACKING.md's folders are the folders of src/"
mapfile -t folders < <(
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then git ls-files -- src; else find src -type f; fi |
        sed -n 's|^\(src/[^/]*\)/.*|\1|p' | sort -u
)
# shellcheck disable=SC2016 # the backquotes are the table's, not the shell's
mapfile -t mapped < <(sed -n 's/^| `\(src\/[^`]*\)` |.*/\1/p' HACKING.md | sort -u)
if [ "${folders[*]}" != "${mapped[*]}" ]; then
    diff <(printf '%s\n' "${mapped[@]}") <(printf '%s\n' "${folders[@]}") | sed -n 's/^< /HACKING.md names a folder src\/ does not have: /p; s/^> /HACKING.md does not name the folder /p'
    failed+=(hacking-map)
fi

echo "lint: clang-tidy (the files of $build/compile_commands.json)"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint: no $build/compile_commands.json: configure first (cmake --preset dev)" >&2
    failed+=(clang-tidy)
else
    # The test files are compiled with GCC's precompiled header, which clang
    # cannot read: clang-tidy gets the same commands with a copy of the
    # header that has no .gch beside it, so it parses the header itself.
    mkdir -p "$build/clang-tidy-db"
    tidy_db=$(cd "$build/clang-tidy-db" && pwd)
    while IFS= read -r pch; do
        copy=$tidy_db/pch-$(printf '%s' "$pch" | md5sum | cut -c1-12).hxx
        cp "$pch" "$copy"
        printf 's|-include %s|-include %s|g\n' "$pch" "$copy"
    done < <(grep -o -- '-include [^ "]*cmake_pch\.hxx' "$build/compile_commands.json" | sort -u | cut -d' ' -f2) >"$tidy_db/pch.sed"
    sed -f "$tidy_db/pch.sed" "$build/compile_commands.json" >"$tidy_db/compile_commands.json"
    if ! grep -qx 'BUILD_TESTING:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
        echo "lint: the tests are not configured in $build: clang-tidy sees the programs only (make test configures them)"
    fi
    # Sources of this tree only, not the files CMake generates in the build.
    run-clang-tidy -p "$tidy_db" -j "$jobs" -quiet "^$(pwd)/(src|tools|tests|fuzz|bench)/" >"$build/clang-tidy.log" 2>&1
    if grep -E '(warning|error):' "$build/clang-tidy.log"; then failed+=(clang-tidy); fi
fi

# The run state is private to Romburn, so the compiler refuses any code that
# names a run-state field outside the core. The one way around it is the
# tests' view: Romburn's only friend is test::RomburnTestView, defined only in
# tests/support/romburn_test_view.h, which only the tests and the fuzz
# targets include; and no file redefines the access keywords.
echo "lint: the run state is reached only through the tests' view"
view=tests/support/romburn_test_view.h
mapfile -t all_cxx < <(sources_matching '*.cpp' '*.h' '*.cc' '*.hpp')
through=0
friends=$(grep -c 'friend ' src/driver/romburn.h)
if [ "$friends" -ne 1 ] || ! grep -qx '    friend class test::RomburnTestView;' src/driver/romburn.h; then
    echo "src/driver/romburn.h: Romburn has a friend other than test::RomburnTestView"
    through=1
fi
for file in "${all_cxx[@]}"; do
    if grep -qE '^[[:space:]]*#[[:space:]]*define[[:space:]]+(private|protected|class)\b' "$file"; then
        echo "$file: redefines an access keyword"
        through=1
    fi
    if [ "$file" != "$view" ] && grep -qE '(class|struct)[[:space:]]+RomburnTestView[[:space:]]*(final[[:space:]]*)?[:{]' "$file"; then
        echo "$file: defines a RomburnTestView of its own"
        through=1
    fi
    case "$file" in
        tests/* | fuzz/*) ;;
        *) if grep -q '#include "support/romburn_test_view.h"' "$file"; then
               echo "$file: includes the tests' view of the run state"
               through=1
           fi ;;
    esac
done
[ $through -eq 0 ] || failed+=(run-state)

# Every shell script: the *.sh files and the files whose first line names a shell.
scripts=()
while IFS= read -r file; do
    case "$file" in
        *.sh) scripts+=("$file") ;;
        *) if head -n 1 "$file" 2>/dev/null | grep -qE '^#!.*(/|env )(ba|da|busybox )?sh\b'; then scripts+=("$file"); fi ;;
    esac
done < <(sources_matching '*')
echo "lint: shellcheck (${#scripts[@]} scripts)"
# -x: follow the files a script sources (their directives name them from the top of the tree).
shellcheck -x "${scripts[@]}" || failed+=(shellcheck)

if [ ${#failed[@]} -gt 0 ]; then
    echo "lint: failed: ${failed[*]}" >&2
    exit 1
fi
echo "lint: clean"
