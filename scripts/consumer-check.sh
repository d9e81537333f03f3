#!/usr/bin/env bash
# Uses the library as another project would and checks that it writes the
# program's files byte for byte:
#   1. installs a build into a temporary prefix, checks the headers, the
#      static library and the shared one with its SONAME link, and builds
#      tests/consumer against it with find_package(exhibgen 1.1);
#   2. builds the same source with pkg-config alone, whose flags leave the
#      language standard to the consumer (here C++23), linked with the
#      shared library and, with --static, statically;
#   3. builds the C99 program tests/c against the shared library with
#      find_package and with pkg-config, and compares its texts with the
#      program's files for n up to 20 and with the C++ consumer's (the
#      library's to_text) for larger n up to 2000;
#   4. builds tests/consumer with exhibgen as a subproject (add_subdirectory),
#      which must bring the library alone and no install rules.
#
#   scripts/consumer-check.sh [BUILD_DIR]     (default build/release; it is
#                                              configured and built if need be)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
[[ -f "$build/CMakeCache.txt" ]] || (cd "$root" && cmake --preset release >/dev/null)
build="$(cd "$build" && pwd)"
cmake --build "$build" --target exhibgen exhibgen_library exhibgen_shared >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "consumer-check: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for header in exhibgen.h exhibgen_c.h exhibgen_export.h; do
  [[ -f "$work/prefix/include/exhibgen/$header" ]] || fail "include/exhibgen/$header is not installed"
done
for file in exhibgenConfig.cmake exhibgenConfigVersion.cmake exhibgen.pc libexhibgen.a \
    libexhibgen.so libexhibgen.so.1 libexhibgen.so.1.2.0; do
  [[ -n "$(find "$work/prefix" -name "$file")" ]] || fail "$file is not installed"
done
pc="$(find "$work/prefix" -name exhibgen.pc)"
libdir="$(dirname "$(dirname "$pc")")"
[[ "$(readlink "$libdir/libexhibgen.so")" == libexhibgen.so.1 &&
  "$(readlink "$libdir/libexhibgen.so.1")" == libexhibgen.so.1.2.0 ]] ||
  fail "libexhibgen.so and libexhibgen.so.1 are not the links of the shared library"
objdump -p "$libdir/libexhibgen.so.1.2.0" | grep -q 'SONAME *libexhibgen\.so\.1$' ||
  fail "the shared library's SONAME is not libexhibgen.so.1"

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
readelf -d "$work/pkg-consumer" | grep -q 'NEEDED.*libexhibgen\.so\.1' ||
  fail "pkg-config's flags do not link the shared library"
LD_LIBRARY_PATH="$libdir" compare "pkg-config, shared" "$work/pkg-consumer"
# shellcheck disable=SC2046
c++ -std=c++23 -O2 -static -o "$work/pkg-static-consumer" "$root/tests/consumer/main.cc" \
  $(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --static --cflags --libs exhibgen)
compare "pkg-config --static" "$work/pkg-static-consumer"

# The C program, through the shared library: its texts against the
# program's files for the edge seeds and n up to 20, and against the C++
# consumer's for larger n.
compare_c() {  # LABEL CONSUMER
  local label="$1" consumer="$2" seed n
  for seed in -2147483648 -2147483647 -1479741067 -739934420 -1 0 1 12345 127773 2147483646 \
      2147483647; do
    for n in $(seq 0 20); do
      (cd "$work" && "$build/exhibgen" program.txt "$seed" "$n" >/dev/null)
      "$consumer" text "$seed" "$n" >"$work/consumer.txt"
      cmp -s "$work/program.txt" "$work/consumer.txt" ||
        fail "$label: seed $seed, n $n differs from the program's file"
    done
  done
  for seed in -2147483648 12345; do
    for n in 21 100 2000; do
      "$work/found/consumer" "$seed" "$n" >"$work/library.txt"
      "$consumer" text "$seed" "$n" >"$work/consumer.txt"
      cmp -s "$work/library.txt" "$work/consumer.txt" ||
        fail "$label: seed $seed, n $n differs from the library's to_text"
    done
  done
  "$consumer" refusals || fail "$label: bad calls do not give their codes"
  echo "consumer-check: $label gives the program's and the library's bytes"
}

cmake -S "$root/tests/c" -B "$work/c-found" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/c-found" >/dev/null
compare_c "C99 over find_package(exhibgen 1.1) and exhibgen::exhibgen_shared" \
  "$work/c-found/c_consumer"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/c-pkg-consumer" "$root/tests/c/c_consumer.c" \
  $(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags --libs exhibgen)
LD_LIBRARY_PATH="$libdir" compare_c "C99 over pkg-config" "$work/c-pkg-consumer"

cmake -S "$root/tests/consumer" -B "$work/sub" -DEXHIBGEN_SOURCE_DIR="$root" >/dev/null
cmake --build "$work/sub" >/dev/null
compare "add_subdirectory" "$work/sub/consumer"
cmake --install "$work/sub" --prefix "$work/sub-prefix" >/dev/null
[[ -z "$(find "$work/sub-prefix" -type f 2>/dev/null)" ]] ||
  fail "exhibgen as a subproject installs $(find "$work/sub-prefix" -type f)"
