#!/usr/bin/env bash
# The Windows leg: cross-builds exhibgen.exe and its refusing variant, then
# runs the end-to-end suite of the Linux build (build/release) against
# them under Wine, with one wineserver kept alive for the whole run.
# Fails loudly when Wine cannot start; it never skips.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset windows
build=build/windows
scripts/wine-env.sh start "$build"
trap 'scripts/wine-env.sh stop "$build"' EXIT
# shellcheck source=wine-env.sh
. scripts/wine-env.sh "$build"

EXHIBGEN_TARGET=windows EXHIBGEN_LAUNCHER=wine \
  EXHIBGEN_PROGRAM="$PWD/$build/exhibgen.exe" \
  EXHIBGEN_REFUSING_PROGRAM="$PWD/$build/exhibgen_refusing.exe" \
  ctest --preset release -R '^e2e\.'
