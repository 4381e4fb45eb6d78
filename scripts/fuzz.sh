#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a number of seconds, then prints executions and coverage per target.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     SECONDS per target, default 60
#
# Each target grows a working corpus in build-fuzz/corpus/<target>, seeded from the
# committed fuzz/corpus/<target>. An input that crashes or fails a check is written to
# build-fuzz/artifacts/; replay it with build-fuzz/fuzz/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if [ $# -gt 0 ]; then shift; fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [SECONDS] [TARGET...]" >&2
  exit 2
fi

bash scripts/setup.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
mkdir -p build-fuzz/artifacts build-fuzz/logs

failed=0
summary=()
for t in "${targets[@]}"; do
  bin="build-fuzz/fuzz/$t"
  if [ ! -x "$bin" ]; then
    echo "no such fuzz target: $t" >&2
    exit 2
  fi
  work="build-fuzz/corpus/$t"
  seeds="fuzz/corpus/$t"
  mkdir -p "$work" "$seeds"
  log="build-fuzz/logs/$t.log"
  echo "== $t: ${seconds}s"
  status=ok
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$t-" "$work" "$seeds" >"$log" 2>&1; then
    status=FAILED
    failed=1
    grep -a -E 'ERROR|SUMMARY|fuzz check failed|runtime error|Test unit written' "$log" | head -20 || true
  fi
  execs=$(grep -a -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  cov=$(grep -a -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  summary+=("$(printf '%-22s %-7s execs %-10s %s' "$t" "$status" "${execs:-?}" "${cov:-cov: ?}")")
done

echo
printf '%s\n' "${summary[@]}"
echo "logs: build-fuzz/logs/"
exit "$failed"
