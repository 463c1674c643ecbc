#!/bin/bash
# Fails when the machine code of a program, a kernel or a library holds an
# instruction that a 486 does not have: CMOVcc, FCMOVcc and FCOMI/FUCOMI
# (Pentium Pro), the multi-byte NOP (NOPL/NOPW, 0F 1F), or any MMX or SSE
# instruction (MMX or XMM registers, EMMS, the SSE fences, prefetches and
# non-temporal stores, the MXCSR and FXSAVE state).
#
#   i486-check.sh [--guarded] FILE...   (ELF executables, objects or archives)
#
# Only code is looked at (objdump -d: the executable sections). --guarded
# is for code that asks the CPU before it uses what only a later CPU has:
# the kernel and the C library. It leaves out the kernel's
# .altinstr_replacement (instructions the kernel copies over its own code
# only on a CPU that reports the feature) and the FPU state and cache
# instructions such code runs only after CPUID or the kernel said the CPU
# has them (FXSAVE, FXRSTOR, LDMXCSR, STMXCSR, CLFLUSH, and EMMS for the
# K7's FXSAVE leak: the kernel's FPU switch, musl's fenv). What a compiler
# emits (CMOV, FCMOV, FCOMI, NOPL, MMX and SSE registers) is refused there
# as anywhere. The medium's program is checked without --guarded.
# Exit 0: none found; 1: some found (each printed), or a file is unreadable.
set -euo pipefail

guarded=0
if [ "${1:-}" = --guarded ]; then guarded=1; shift; fi
[ $# -gt 0 ] || { echo "usage: i486-check.sh [--guarded] FILE..." >&2; exit 2; }
objdump=$(command -v llvm-objdump-15 || command -v objdump) || { echo "i486-check: no objdump" >&2; exit 1; }

status=0
for file in "$@"; do
    if ! listing=$("$objdump" -d --no-show-raw-insn "$file" 2>&1); then
        echo "i486-check: $file: $listing" >&2
        status=1
        continue
    fi
    found=$(printf '%s\n' "$listing" | awk -v guarded=$guarded '
        /^Disassembly of section / { skip = guarded && ($4 == ".altinstr_replacement:") }
        skip || !/^ *[0-9a-f]+:[ \t]+/ { next }
        {
            insn = $0
            sub(/^ *[0-9a-f]+:[ \t]+/, "", insn)
            split(insn, word, /[ \t]+/)
            m = word[1]
            if (m ~ /^(lock|rep|repz|repnz|repe|repne|data16|addr32|cs|ds|es|ss|fs|gs)$/) m = word[2]
            if (guarded && m ~ /^(fxsave|fxrstor|ldmxcsr|stmxcsr|clflush|emms)$/) next
            if (m ~ /^f?cmov/ || m ~ /^f(u)?comip?$/ || m ~ /^nop[lwq]$/ || (m == "nop" && insn ~ /[(%]/) ||
                m ~ /^(emms|femms|[lsm]fence|movnti|movntq|maskmovq|ldmxcsr|stmxcsr|fxsave|fxrstor|clflush)$/ ||
                m ~ /^prefetch/ || insn ~ /%[xy]?mm[0-9]/)
                print "  " insn
        }' | sort | uniq -c | sort -rn)
    if [ -n "$found" ]; then
        echo "i486-check: $file holds instructions a 486 lacks:" >&2
        printf '%s\n' "$found" | head -n 20 >&2
        status=1
    fi
done
exit $status
