#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own, or from
# another folder of its own layer. The layers, lowest first:
#
#   0 base       texts, code page, host interface, program document, version
#   1 config     dnc.ini, machine formats, directory shortcuts
#   2 files      paths, file masks, folder listing, the browser, load/save/delete
#   2 toolpath   the NC interpreter, the drawn path, restart programs
#   3 transfer   ports, port set-up, send and receive engines
#   4 mazatrol   the Mazatrol block exchange and program files
#   5 script     the Lua engine, its function library, NC words, expressions
#   6 app        the application context, start-up, the transfer controller
#   6 sim        the machine simulator (for the command line and the tests)
#   7 gui, cli   the two front-ends
#
# Usage: check_layers.sh [SRC_DIR]   (default: src next to this script)
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"

declare -A rank=([base]=0 [config]=1 [files]=2 [toolpath]=2 [transfer]=3 [mazatrol]=4 [script]=5
                 [app]=6 [sim]=6 [gui]=7 [cli]=7)

bad=0
while IFS= read -r -d '' file; do
  rel="${file#"$src"/}"
  own="${rel%%/*}"
  if [[ -z "${rank[$own]+x}" ]]; then
    echo "$rel: folder '$own' has no layer; add it to $(basename "$0")" >&2
    bad=1
    continue
  fi
  while IFS=: read -r line target; do
    dir="${target%%/*}"
    [[ -z "${rank[$dir]+x}" || "$dir" == "$own" ]] && continue
    if (( rank[$dir] >= rank[$own] )); then
      echo "$rel:$line: $own (layer ${rank[$own]}) includes $target (layer ${rank[$dir]})" >&2
      bad=1
    fi
  done < <(grep -n -o -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$file" |
           sed -E 's/^([0-9]+):.*"([^"]+)"$/\1:\2/')
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if (( bad )); then
  echo "layer check failed: an include goes up or sideways" >&2
  exit 1
fi
echo "layer check passed"
