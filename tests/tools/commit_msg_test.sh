#!/usr/bin/env bash
# tools/git-hooks/commit-msg against a table of messages: each is taken or
# refused, and a refusal names its reason.
#
#   commit_msg_test.sh HOOK WORK_DIR
set -uo pipefail
hook=$1 work=$2
mkdir -p "$work"
failures=0

long_subject=$(printf 'Make the subject of this message longer than the limit %.0s' 1 2)
# NAME|EXPECTED (ok, or the words the refusal must hold)|MESSAGE (\n for line breaks)
cases=(
    "plain|ok|Probe both devices of a channel after one reset\n\nThe slave answers within the master's wait; measured 1.9 s less."
    "comments-and-trailing-blanks|ok|Keep the result screen within 24 rows\n\nThe notes come once.\n# Please enter the commit message\n\n\n"
    "merge-with-body|ok|Merge branch 'folders'\n\nThe channel rules in their own folder; the replay beside the trace."
    "72-characters|ok|$(printf 'x%.0s' {1..72})\n\nExactly at the limit."
    "73-characters|has 73 characters|$(printf 'x%.0s' {1..73})\n\nOne past the limit."
    "long|characters; at most 72|$long_subject\n\nbody"
    "no-body|there is no body|Drop the unused include"
    "only-comment-body|there is no body|Drop the unused include\n\n# a comment git drops"
    "no-blank-line|second line must be blank|Drop the unused include\nbecause nothing uses it"
    "empty|the subject is empty|\n\nbody only"
    "process-word|names the process|Review mends for the medium\n\nbody"
    "wip|names the process|WIP medium screens\n\nbody"
)

for entry in "${cases[@]}"; do
    name=${entry%%|*} rest=${entry#*|}
    expected=${rest%%|*} message=${rest#*|}
    printf '%b' "$message" >"$work/$name.msg"
    "$hook" "$work/$name.msg" 2>"$work/$name.err"
    status=$?
    if [ "$expected" = ok ]; then
        [ $status -eq 0 ] || { echo "FAILED [$name]: refused: $(cat "$work/$name.err")"; failures=$((failures + 1)); }
    elif [ $status -ne 1 ]; then
        echo "FAILED [$name]: status $status, not 1"; failures=$((failures + 1))
    elif ! grep -qF -- "$expected" "$work/$name.err"; then
        echo "FAILED [$name]: the refusal does not say \"$expected\": $(cat "$work/$name.err")"
        failures=$((failures + 1))
    fi
done
"$hook" 2>/dev/null; [ $? -eq 2 ] || { echo "FAILED [no-argument]: not status 2"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && { echo "ok: ${#cases[@]} messages"; exit 0; }
exit 1
