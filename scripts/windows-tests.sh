#!/usr/bin/env bash
# The Windows leg, under Wine, with one wineserver kept alive for the
# whole run:
#   1. cross-builds exhibgen.exe and its refusing variant, and runs the
#      end-to-end suite of the Linux build (build/release) against them;
#   2. cross-builds the library's tests (preset windows-library) and runs
#      them;
#   3. builds tests/consumer for Windows against the installed Windows
#      library (find_package) and with it as a subproject, and the C
#      program tests/c against the installed exhibgen.dll, and checks that
#      each writes the text of every instance of the reference grid
#      (docs/reference.json) with the SHA-256 recorded there, that is the
#      Linux text; the C program's bad calls give their codes.
# Configures and builds what it needs, so it works from a fresh clone.
# Fails loudly when Wine cannot start; it never skips.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

cmake --workflow --preset windows
cmake --preset windows-library >/dev/null
cmake --build --preset windows-library
# The suite itself is a Linux program; only its target is built here.
cmake --preset release >/dev/null
cmake --build --preset release --target exhibgen_e2e_tests

build=build/windows
work="$(mktemp -d)"
trap 'scripts/wine-env.sh stop "$build"; rm -rf "$work"' EXIT
scripts/wine-env.sh start "$build"
# shellcheck source=wine-env.sh
. scripts/wine-env.sh "$build"

# Each suite is followed by 'check', also when a test failed: whether the
# programs ran on the server of 'start' to the end, and not on ones that end
# by themselves, tells a failure of Wine from one of the program.
status=0
EXHIBGEN_TARGET=windows EXHIBGEN_LAUNCHER=wine \
  EXHIBGEN_PROGRAM="$PWD/$build/exhibgen.exe" \
  EXHIBGEN_REFUSING_PROGRAM="$PWD/$build/exhibgen_refusing.exe" \
  ctest --preset release -R '^e2e\.' || status=$?
scripts/wine-env.sh check "$build"
((status == 0))

# The library's tests run through the preset's emulator, this server.
ctest --preset windows-library || status=$?
scripts/wine-env.sh check "$build"
((status == 0))

toolchain="$root/cmake/mingw-w64-x86_64.toolchain.cmake"
cmake --install "$build" --component development --prefix "$work/prefix" >/dev/null
cmake --install "$build" --component library --prefix "$work/prefix" >/dev/null
[[ -f "$work/prefix/bin/exhibgen.dll" && -f "$work/prefix/lib/libexhibgen.dll.a" ]] ||
  { echo "windows-tests: exhibgen.dll or its import library is not installed" >&2; exit 1; }
cmake -S tests/consumer -B "$work/found" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -Dexhibgen_DIR="$work/prefix/lib/cmake/exhibgen" >/dev/null
cmake -S tests/consumer -B "$work/sub" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DEXHIBGEN_SOURCE_DIR="$root" >/dev/null
cmake -S tests/c -B "$work/c" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -Dexhibgen_DIR="$work/prefix/lib/cmake/exhibgen" >/dev/null
grid="$(sed -n 's/.*"seed": \(-\{0,1\}[0-9]*\), "n": \([0-9]*\),.*"sha256": "\([0-9a-f]*\)".*/\1 \2 \3/p' \
  docs/reference.json)"
[[ -n "$grid" ]] || { echo "windows-tests: no entries read from docs/reference.json" >&2; exit 1; }
for way in found sub; do
  cmake --build "$work/$way" --parallel >/dev/null
  while read -r seed n sha256; do
    got="$(wine "$work/$way/consumer.exe" "$seed" "$n" </dev/null | sha256sum)"
    if [[ "${got%% *}" != "$sha256" ]]; then
      echo "windows-tests: consumer.exe ($way) $seed $n has not the text of docs/reference.json" >&2
      exit 1
    fi
  done <<<"$grid"
  echo "windows-tests: consumer.exe ($way) writes the reference grid's $(wc -l <<<"$grid") texts"
done

# The C program loads exhibgen.dll from its own folder, as Windows looks
# there first.
cmake --build "$work/c" --parallel >/dev/null
cp "$work/prefix/bin/exhibgen.dll" "$work/c/"
while read -r seed n sha256; do
  got="$(wine "$work/c/c_consumer.exe" text "$seed" "$n" </dev/null | sha256sum)"
  if [[ "${got%% *}" != "$sha256" ]]; then
    echo "windows-tests: c_consumer.exe over exhibgen.dll, $seed $n, has not the text of docs/reference.json" >&2
    exit 1
  fi
done <<<"$grid"
wine "$work/c/c_consumer.exe" refusals </dev/null
echo "windows-tests: c_consumer.exe over exhibgen.dll writes the reference grid's texts and refuses bad calls"
scripts/wine-env.sh check "$build"
