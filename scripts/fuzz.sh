#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/*_fuzz.cpp) with clang-14, ASan and UBSan in build/fuzz
# and runs each for the given seconds (default 60) on its committed seed corpus in
# fuzz/corpus/<target>/; new inputs collect in build/fuzz/corpus/<target>/. Fails on any crash,
# leak or timeout.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
# The libraries too are instrumented, for coverage feedback and for the sanitizers to see them;
# the ignore list names the few findings in third-party headers, with why.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
flags+=" -fsanitize-ignorelist=$PWD/fuzz/library-ignorelist.txt"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
targets=()
for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build build/fuzz -j2 --target "${targets[@]}" >/dev/null
failed=0
for t in "${targets[@]}"; do
  seeds="fuzz/corpus/$t"
  work="build/fuzz/corpus/$t"
  mkdir -p "$seeds" "$work"
  log="build/fuzz/$t.log"
  if "build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/$t-" "$work" "$seeds" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo "?")
  corpus=$(find "$work" -type f | wc -l)
  echo "fuzz $t: $status, ${runs} runs in ${seconds}s, coverage ${cov}, corpus ${corpus} (seeds $(find "$seeds" -type f | wc -l))"
  if [ "$status" != ok ]; then tail -n 30 "$log"; fi
done
exit $failed
