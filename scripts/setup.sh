#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build, test, package and run.
# dpkg-dev and file let cpack find the package's dependencies; desktop-file-utils
# checks the desktop entry; librsvg2-bin renders the icon (scripts/render_icons.sh).
# ser2net is the device server the network-port tests talk to (on loopback only).
# Idempotent: only missing packages are installed. Runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-serialport-dev libgl-dev
  liblua5.4-dev lua5.4
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-liberation
  clang-14 libclang-rt-14-dev llvm-14
  dpkg-dev file desktop-file-utils librsvg2-bin
  ser2net
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
