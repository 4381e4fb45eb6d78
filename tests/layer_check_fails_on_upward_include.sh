#!/usr/bin/env bash
# The layer check must reject a settings file that includes the transfer layer, and
# accept the same tree once the include points down.
set -euo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/base" "$tree/config" "$tree/transfer"
echo '#pragma once' > "$tree/base/code_page.h"
echo '#pragma once' > "$tree/transfer/send_engine.h"
printf '#include "base/code_page.h"\n#include "transfer/send_engine.h"\n' > "$tree/config/settings_store.cpp"
if bash "$check" "$tree" 2>"$tree/out"; then
  echo "an upward include passed the layer check" >&2
  exit 1
fi
grep -q 'config/settings_store.cpp:2: config (layer 1) includes transfer/send_engine.h' "$tree/out"
sed -i '2d' "$tree/config/settings_store.cpp"
bash "$check" "$tree" >/dev/null
