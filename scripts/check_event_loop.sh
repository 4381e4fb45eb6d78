#!/usr/bin/env bash
# Fails when code below the window nests the event loop, sleeps the thread or blocks
# in a waitFor… call. Below the window, time passes only through timers and port
# events: a nested loop there lets a box on the screen, or another line, hold a
# transfer until it unwinds. Only the window (src/gui) may run a loop of its own.
#
# The single-instance handshake at start-up waits for the running copy before any
# line is open; its waitFor… calls are the one exception.
#
# Usage: check_event_loop.sh [SRC_DIR]   (default: src next to this script)
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"

pattern='processEvents|QEventLoop|sleep_for|sleep_until|usleep|nanosleep|(^|[^_[:alnum:]])sleep[[:space:]]*\(|msleep|waitFor[A-Z]|wait_for_events|process_messages|pump_events'
allowed='^app/single_instance\.cpp:[0-9]+:.*waitFor(Connected|BytesWritten|ReadyRead)'

bad=0
while IFS= read -r -d '' file; do
  rel="${file#"$src"/}"
  [[ "$rel" == gui/* ]] && continue
  while IFS= read -r hit; do
    text="${hit#*:}"
    # A comment may name what the code must not do.
    [[ "$text" =~ ^[[:space:]]*(//|\*) ]] && continue
    [[ "$rel:$hit" =~ $allowed ]] && continue
    echo "$rel:$hit" >&2
    bad=1
  done < <(grep -n -E "$pattern" "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if (( bad )); then
  echo "event-loop check failed: a nested loop, a sleep or a blocking wait below the window" >&2
  exit 1
fi
echo "event-loop check passed"
