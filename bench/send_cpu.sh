#!/usr/bin/env bash
# CPU seconds per MB for velmora-cli send to velmora-cli machine over a real
# pseudo-terminal. Usage: bench/pty_send_cpu.sh [BUILD_DIR] [MB]
set -euo pipefail
build=${1:-build}
mb=${2:-4}
cli="$(cd "$build" && pwd)/src/velmora-cli"
work=$(mktemp -d)
trap 'kill "$machine_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
python3 - "$mb" > prog.nc <<'PY'
import sys
target = int(sys.argv[1]) * 1_000_000
n = 0; i = 0
out = sys.stdout
while n < target:
    line = f"N{i} G01 X{i % 500}.125 Y-{i % 300}.5 Z-0.25 F1200\n"
    out.write(line); n += len(line) + 1; i += 1
PY
"$cli" machine --save got.nc > pty.txt 2> machine.err &
machine_pid=$!
for _ in $(seq 50); do [ -s pty.txt ] && break; sleep 0.1; done
pty=$(head -1 pty.txt)
printf '[M1]\r\nCommPort=%s\r\nCommBaudRate=115200\r\nWaitForSignal=0\r\n' "$pty" > dnc.ini
/usr/bin/time -f "%U %S %e" -o send.time "$cli" send --data-folder . --format M1 prog.nc 2> send.err
kill -TERM "$machine_pid"; wait "$machine_pid" || true
read -r user sys wall < send.time
bytes=$(stat -c %s got.nc)
expected=$(( $(stat -c %s prog.nc) + $(wc -l < prog.nc) ))
awk -v u="$user" -v s="$sys" -v w="$wall" -v b="$bytes" -v e="$expected" 'BEGIN {
  mb = b / 1e6;
  printf "sent %.1f MB (%s), wall %.1f s, %.2f MB/s, CPU %.2f s = %.2f CPU-s per MB\n",
         mb, (b == e ? "complete" : "INCOMPLETE"), w, mb / w, u + s, (u + s) / mb }'
