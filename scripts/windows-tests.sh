#!/usr/bin/env bash
# The Windows leg: cross-builds exhibgen.exe and its refusing variant, then
# runs the end-to-end suite of the Linux build (build/release) against
# them under Wine, with one wineserver kept alive for the whole run.
# Configures and builds what it needs, so it works from a fresh clone.
# Fails loudly when Wine cannot start; it never skips.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset windows
# The suite itself is a Linux program; only its target is built here.
cmake --preset release >/dev/null
cmake --build --preset release --target exhibgen_e2e_tests

build=build/windows
scripts/wine-env.sh start "$build"
trap 'scripts/wine-env.sh stop "$build"' EXIT
# shellcheck source=wine-env.sh
. scripts/wine-env.sh "$build"

EXHIBGEN_TARGET=windows EXHIBGEN_LAUNCHER=wine \
  EXHIBGEN_PROGRAM="$PWD/$build/exhibgen.exe" \
  EXHIBGEN_REFUSING_PROGRAM="$PWD/$build/exhibgen_refusing.exe" \
  ctest --preset release -R '^e2e\.'
