#!/usr/bin/env bash
# Takes the pictures of the operator's guide (data/help/*.png) from the real window,
# drawn by X under Xvfb. Usage: help_screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
nice cmake --build "$build" --target velmora_gui_tests
VELMORA_SCREENSHOT_DIR="$root/data/help" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tests/velmora_gui_tests" --gtest_also_run_disabled_tests --gtest_filter='HelpScreenshots.*'
ls -l "$root"/data/help/*.png
