#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest:
# once in Release, then once more built with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any sanitizer report fails the run. The Release
# build also takes the help page's pictures again, and is packaged, and the Debian
# package checked.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
(cd build && ctest --output-on-failure --timeout 600 -j2)
# The operator's guide's pictures are taken again from the window as it is now.
bash scripts/help_screenshots.sh build
bash scripts/check_package.sh build

# Sanitizer build. The options hold for the build too, since test discovery runs the
# test programs. Leak reports are on; the one suppression is a leak inside Qt itself
# (scripts/lsan.supp says which).
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_BUILD_BENCH=OFF
cmake --build build-asan
(cd build-asan && ctest --output-on-failure --timeout 900 -j2)
