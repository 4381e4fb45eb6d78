#!/usr/bin/env bash
# CPU seconds per MB of the sender alone: velmora-cli send to velmora-cli machine,
# in two processes, at 115200 baud, 8N1. The line is a real pseudo-terminal, or the
# machine listens behind a network port on loopback (rfc2217 or tcp), or ser2net
# offers the machine's pseudo-terminal as RFC 2217 on loopback (ser2net).
# With CPS the control takes in only CPS characters a second into a 256-character
# buffer (XOFF at 192, XON at 64), so it throttles the send all along; without, it
# takes everything at once and never says XOFF. The last line gives the control's
# XOFFs and how many characters at most still reached it after one (a Fanuc alarms
# past 10).
# FLOW_ANSWER=refuse|ignore|once|swallow has our own RFC 2217 server answer the request
# for flow control that way instead of holding its line (hold). SEND_CLI=PATH times that
# velmora-cli as the sender instead of BUILD_DIR's (an older build, say), against
# BUILD_DIR's machine.
# Usage: bench/send_cpu.sh [BUILD_DIR] [MB] [pty|rfc2217|tcp|ser2net] [CPS]
set -euo pipefail
build=${1:-build}
mb=${2:-4}
line=${3:-pty}
cps=${4:-0}
control=(--baud 115200)
[ "$cps" != 0 ] && control+=(--rate "$cps" --buffer 256)
case "$line" in
  pty|ser2net) listen=() ;;
  tcp) listen=(--listen "tcp://127.0.0.1:0") ;;
  rfc2217) listen=(--listen "rfc2217://127.0.0.1:0" --flow-answer "${FLOW_ANSWER:-hold}") ;;
  *) echo "usage: $0 [BUILD_DIR] [MB] [pty|rfc2217|tcp|ser2net] [CPS]" >&2; exit 2 ;;
esac
cli="$(cd "$build" && pwd)/src/velmora-cli"
sender=${SEND_CLI:-$cli}
work=$(mktemp -d)
server_pid=
trap 'kill "$machine_pid" $server_pid 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
python3 - "$mb" > prog.nc <<'PY'
import sys
target = int(float(sys.argv[1]) * 1_000_000)
n = 0; i = 0
out = sys.stdout
while n < target:
    line = f"N{i} G01 X{i % 500}.125 Y-{i % 300}.5 Z-0.25 F1200\n"
    out.write(line); n += len(line) + 1; i += 1
PY
"$cli" machine --save got.nc "${control[@]}" "${listen[@]}" > port.txt 2> machine.err &
machine_pid=$!
for _ in $(seq 50); do [ -s port.txt ] && break; sleep 0.1; done
port=$(head -1 port.txt)
if [ "$line" = ser2net ]; then
  tcp_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'connection: &machine\n  accepter: telnet(rfc2217),tcp,127.0.0.1,%s\n  connector: serialdev,%s,115200n81,local\n  options:\n    chardelay: false\n' \
    "$tcp_port" "$port" > ser2net.yaml
  "$(command -v ser2net || echo /usr/sbin/ser2net)" -d -u -c ser2net.yaml > ser2net.log 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$tcp_port") 2>/dev/null && break; sleep 0.1; done
  sleep 0.5 # ser2net lets the device go after that probe
  port="rfc2217://127.0.0.1:$tcp_port"
fi
printf '[M1]\r\nCommPort=%s\r\nCommBaudRate=115200\r\nCommDataBits=8\r\nCommParity=NONE\r\nCommStopBits=1\r\nWaitForSignal=0\r\n' "$port" > dnc.ini
/usr/bin/time -f "%U %S %e" -o send.time "$sender" send --data-folder . --format M1 prog.nc 2> send.err
# A device server that holds the flow may still have the end of the program for its line.
expected=$(( $(stat -c %s prog.nc) + $(wc -l < prog.nc) ))
sleep 2
kill -TERM "$machine_pid"; wait "$machine_pid" || true
read -r user sys wall < send.time
bytes=$(stat -c %s got.nc)
flow=$(grep -o '[0-9]* XOFF, [0-9]* overrun, at most [0-9]* after an XOFF' machine.err || echo 'no flow figures')
awk -v u="$user" -v s="$sys" -v w="$wall" -v b="$bytes" -v e="$expected" 'BEGIN {
  mb = b / 1e6;
  printf "over '"$line"': sent %.2f MB (%s), wall %.1f s = %.3f x wire time at 115200, CPU %.2f s (user %.2f, system %.2f) = %.2f CPU-s per MB\n",
         mb, (b == e ? "complete" : "INCOMPLETE"), w, w / (b * 10 / 115200), u + s, u, s, (u + s) / mb }'
echo "control: $flow"
