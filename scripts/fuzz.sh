#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a number of seconds, then prints executions, coverage and the
# outcome per target.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     SECONDS per target, default 60
#
# FUZZ_JOBS=N runs N targets at a time (default 1). Each target grows a working corpus
# in build-fuzz/corpus/<target>, seeded from the committed fuzz/corpus/<target>. An
# input that crashes, fails a check, or makes the process grow past the memory bounds
# (FUZZ_RSS_LIMIT_MB for the whole process, FUZZ_MALLOC_LIMIT_MB for one allocation)
# is written to build-fuzz/artifacts/; replay it with build-fuzz/fuzz/<target> <file>,
# and keep it as a regression file in fuzz/corpus/<target>/ once mended: the normal
# build's tests replay every file there (velmora_fuzz_replay).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if [ $# -gt 0 ]; then shift; fi
jobs="${FUZZ_JOBS:-1}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: [FUZZ_JOBS=N] $0 [SECONDS] [TARGET...]" >&2
  exit 2
fi
rss_limit="${FUZZ_RSS_LIMIT_MB:-2048}"
malloc_limit="${FUZZ_MALLOC_LIMIT_MB:-256}"

bash scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi
for t in "${targets[@]}"; do
  if [ ! -x "build-fuzz/fuzz/$t" ]; then
    echo "no such fuzz target: $t" >&2
    exit 2
  fi
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
mkdir -p build-fuzz/artifacts build-fuzz/logs

# One target: its log in build-fuzz/logs/<target>.log, its exit status in <target>.status.
run_target() {
  local t="$1"
  local work="build-fuzz/corpus/$t" seeds="fuzz/corpus/$t" log="build-fuzz/logs/$t.log"
  mkdir -p "$work" "$seeds"
  echo "== $t: ${seconds}s"
  local status=0
  "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -rss_limit_mb="$rss_limit" -malloc_limit_mb="$malloc_limit" \
    -artifact_prefix="build-fuzz/artifacts/$t-" "$work" "$seeds" >"$log" 2>&1 || status=$?
  echo "$status" >"build-fuzz/logs/$t.status"
}

running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait || true

failed=0
summary=()
for t in "${targets[@]}"; do
  log="build-fuzz/logs/$t.log"
  status=ok
  if [ "$(cat "build-fuzz/logs/$t.status" 2>/dev/null || echo 1)" != 0 ]; then
    status=FAILED
    failed=1
    echo "== $t FAILED:"
    grep -a -E 'ERROR|SUMMARY|fuzz check failed|runtime error|out-of-memory|malloc\(|Test unit written' "$log" \
      | head -20 || true
  fi
  execs=$(grep -a -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  cov=$(grep -a -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  rss=$(grep -a -o 'stat::peak_rss_mb: *[0-9]*' "$log" | tail -1 | awk '{print $2}')
  summary+=("$(printf '%-24s %-7s execs %-10s %-20s peak %s MB' "$t" "$status" "${execs:-?}" "${cov:-cov: ?}" "${rss:-?}")")
done

echo
printf '%s\n' "${summary[@]}"
echo "logs: build-fuzz/logs/"
exit "$failed"
