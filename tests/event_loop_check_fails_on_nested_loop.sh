#!/usr/bin/env bash
# The event-loop check must reject each way of waiting in place below the window,
# pass the same calls in the window's own folder and in comments, and pass the tree
# once the planted call is gone.
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/transfer" "$tree/gui" "$tree/app"
printf '// never processEvents here\nvoid send() {}\n' > "$tree/transfer/send.cpp"
echo 'void box() { QCoreApplication::processEvents(); }' > "$tree/gui/box.cpp"
echo 'void hello() { socket.waitForConnected(1000); }' > "$tree/app/single_instance.cpp"
bash "$check" "$tree" >/dev/null

planted=(
  'QCoreApplication::processEvents();'
  'QEventLoop loop; loop.exec();'
  'std::this_thread::sleep_for(1ms);'
  '::usleep(1000);'
  'sleep(1);'
  'QThread::msleep(5);'
  'port.waitForReadyRead(100);'
  'ctx.host.wait_for_events(10);'
)
for call in "${planted[@]}"; do
  printf 'void send() {\n    %s\n}\n' "$call" > "$tree/transfer/send.cpp"
  if bash "$check" "$tree" 2>"$tree/out"; then
    echo "the event-loop check passed a planted call: $call" >&2
    exit 1
  fi
  grep -qF "transfer/send.cpp:2:" "$tree/out"
done
# The exception is the start-up handshake's waitFor… alone.
echo 'void hello() { QThread::msleep(5); }' > "$tree/app/single_instance.cpp"
printf 'void send() {}\n' > "$tree/transfer/send.cpp"
if bash "$check" "$tree" 2>/dev/null; then
  echo "a sleep in the start-up handshake passed the event-loop check" >&2
  exit 1
fi
