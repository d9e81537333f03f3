#!/usr/bin/env bash
# Uses the library as another project would and checks that it writes the
# program's files byte for byte:
#   1. installs a build into a temporary prefix and builds tests/consumer
#      against it with find_package(exhibgen 1.1);
#   2. builds the same source with pkg-config alone, whose flags leave the
#      language standard to the consumer (here C++23);
#   3. builds tests/consumer with exhibgen as a subproject (add_subdirectory),
#      which must bring the library alone and no install rules.
#
#   scripts/consumer-check.sh [BUILD_DIR]     (default build/release; it is
#                                              configured and built if need be)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
[[ -f "$build/CMakeCache.txt" ]] || (cd "$root" && cmake --preset release >/dev/null)
build="$(cd "$build" && pwd)"
cmake --build "$build" --target exhibgen exhibgen_library >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "consumer-check: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[[ -f "$work/prefix/include/exhibgen/exhibgen.h" ]] || fail "include/exhibgen/exhibgen.h is not installed"
for file in exhibgenConfig.cmake exhibgenConfigVersion.cmake exhibgen.pc libexhibgen.a; do
  [[ -n "$(find "$work/prefix" -name "$file")" ]] || fail "$file is not installed"
done
pc="$(find "$work/prefix" -name exhibgen.pc)"

# Checks that CONSUMER writes the program's file for a spread of seeds and N.
compare() {  # LABEL CONSUMER
  local label="$1" consumer="$2" seed n
  for seed in 1 -1 12345 2147483647 -2147483648; do
    for n in 1 2 7 20; do
      (cd "$work" && "$build/exhibgen" program.txt "$seed" "$n" >/dev/null)
      "$consumer" "$seed" "$n" >"$work/consumer.txt"
      cmp -s "$work/program.txt" "$work/consumer.txt" ||
        fail "$label: seed $seed, n $n differs from the program's file"
    done
  done
  echo "consumer-check: $label gives the program's bytes"
}

cmake -S "$root/tests/consumer" -B "$work/found" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/found" >/dev/null
compare "find_package(exhibgen 1.1)" "$work/found/consumer"

PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --exists exhibgen || fail "pkg-config finds no exhibgen"
cflags="$(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags exhibgen)"
[[ "$cflags" != *-std=* ]] || fail "pkg-config's flags choose the language standard: $cflags"
# shellcheck disable=SC2046
c++ -std=c++23 -O2 -o "$work/pkg-consumer" "$root/tests/consumer/main.cc" \
  $(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags --libs exhibgen)
compare "pkg-config" "$work/pkg-consumer"

cmake -S "$root/tests/consumer" -B "$work/sub" -DEXHIBGEN_SOURCE_DIR="$root" >/dev/null
cmake --build "$work/sub" >/dev/null
compare "add_subdirectory" "$work/sub/consumer"
cmake --install "$work/sub" --prefix "$work/sub-prefix" >/dev/null
[[ -z "$(find "$work/sub-prefix" -type f 2>/dev/null)" ]] ||
  fail "exhibgen as a subproject installs $(find "$work/sub-prefix" -type f)"
