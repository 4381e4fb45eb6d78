#!/usr/bin/env bash
# Builds the Debian package in a configured and built build folder and checks it:
# unpacked into a temporary folder, the programs, the desktop entry (which must pass
# desktop-file-validate), the icons, the man page and the shared data are in place; the
# version is the project's, the dependencies came from dpkg-shlibdeps, there are no
# maintainer scripts, and the unpacked velmora-cli runs.
#
# Usage: check_package.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"

fail() { echo "package check: $*" >&2; exit 1; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

version="$(cache_value CMAKE_PROJECT_VERSION)"
prefix="$(cache_value CMAKE_INSTALL_PREFIX)"
[[ -n "$version" && -n "$prefix" ]] || fail "$build is not a configured build folder"

rm -f "$build"/velmora_*.deb
(cd "$build" && cpack -G DEB > cpack.log 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/velmora_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one velmora_*.deb in $build"
deb="${debs[0]}"
[[ "$(basename "$deb")" == "velmora_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "unexpected package name $(basename "$deb")"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root"
dpkg-deb -e "$deb" "$tmp/control"
root="$tmp/root$prefix"

# The control record: the project's version, dependencies found by shlibdeps.
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "version is not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libqt6core6 libqt6widgets6 libqt6serialport6 liblua5.4-0; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# Nothing runs at install time.
for script in preinst postinst prerm postrm config; do
  [[ ! -e "$tmp/control/$script" ]] || fail "the package has a $script script"
done

for program in velmora velmora-cli; do
  [[ -x "$root/bin/$program" ]] || fail "bin/$program is missing"
done

entry="$root/share/applications/velmora.desktop"
[[ -f "$entry" ]] || fail "the desktop entry is missing"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Exec=velmora' "$entry" || fail "the desktop entry does not start velmora"
grep -qx 'Icon=velmora' "$entry" || fail "the desktop entry does not name the velmora icon"

icons="$root/share/icons/hicolor"
[[ -f "$icons/scalable/apps/velmora.svg" ]] || fail "the scalable icon is missing"
for size in 48 64 128 256; do
  png="$icons/${size}x${size}/apps/velmora.png"
  [[ -f "$png" ]] || fail "the ${size}x${size} icon is missing"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not a ${size}x${size} PNG"
done

man="$root/share/man/man1/velmora-cli.1.gz"
[[ -f "$man" ]] || fail "the man page is missing"
gzip -dc "$man" | grep -q '^\.TH VELMORA-CLI 1' || fail "the man page does not open with its title"

for shared in dnc.ini help/Velmora.htm; do
  [[ -s "$root/share/velmora/$shared" ]] || fail "share/velmora/$shared is missing"
done

help_out="$("$root/bin/velmora-cli" --help)" || fail "the unpacked velmora-cli --help failed"
grep -q '^Usage: velmora-cli' <<<"$help_out" || fail "the unpacked velmora-cli --help printed no usage"

echo "package check passed: $deb"
