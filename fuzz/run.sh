#!/usr/bin/env bash
# `make fuzz`: builds every fuzz target with clang, libFuzzer, ASan and UBSan
# in build-fuzz/, then runs each for FUZZ_SECONDS (the first argument,
# default 60); further arguments name the targets to run (default: all).
# The build runs $JOBS jobs at once (default: every processor). Each target
# starts from its seed corpus in fuzz/corpus/TARGET and keeps what it finds
# in build-fuzz/corpus/TARGET (the seeds in the tree are never written); a
# crash or a broken invariant leaves its input in build-fuzz/artifacts/TARGET/
# and makes the whole run fail.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="build-fuzz"
targets=(image_update hostile_drive command_line trace_replay ioports)
if [ "$#" -gt 1 ]; then targets=("${@:2}"); fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DROMBURN_FUZZ=ON -DROMBURN_SANITIZE=ON -DROMBURN_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target fuzz_targets -j "${JOBS:-$(nproc)}"

failed=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  log="$build/fuzz-$target.log"
  echo "fuzz_$target: ${seconds} s"
  if "$build/fuzz_$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" \
       -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
  else
    failed=1
    echo "fuzz_$target FAILED; see $log and $artifacts/"
    grep -E 'invariant broken|ERROR: |SUMMARY: ' "$log" | head -5 || true
  fi
done
exit "$failed"
