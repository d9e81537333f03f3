#!/usr/bin/env bash
# Checks the WebAssembly build as its users get it:
#   1. cmake --workflow --preset wasm builds, with Debian's emscripten, the
#      npm package (build/wasm/js) and the page (build/wasm/web);
#   2. the package under node (node --test js/test): its texts against the
#      reference grid, the program's files and the native library's, the
#      rest of its API against the native library, its refusals, npm pack
#      and an offline install into an empty project, its TypeScript
#      declarations;
#   3. the page in headless Chromium (web/test, pytest and selenium),
#      served on 127.0.0.1 and opened as a file; its screenshot is kept in
#      build/wasm/test-artifacts.
# The program and the native library that the tests compare with come from
# BUILD_DIR; js/test/native.c is built against its static library.
#
#   scripts/wasm-check.sh [BUILD_DIR]     (default build/release; it is
#                                          configured and built if need be)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
[[ -f "$build/CMakeCache.txt" ]] || (cd "$root" && cmake --preset release >/dev/null)
build="$(cd "$build" && pwd)"
cmake --build "$build" --target exhibgen exhibgen_library >/dev/null

cd "$root"
wasm="$root/build/wasm"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! cmake --workflow --preset wasm >"$log" 2>&1; then
  cat "$log" >&2
  echo "wasm-check: cmake --workflow --preset wasm failed" >&2
  exit 1
fi
cc -std=c99 -O2 -Wall -Wextra -Werror -pedantic -I include js/test/native.c \
  "$build/libexhibgen.a" -lstdc++ -lm -lpthread -o "$wasm/native"

export EXHIBGEN_PROGRAM="$build/exhibgen" EXHIBGEN_NATIVE="$wasm/native"
export EXHIBGEN_JS_PACKAGE="$wasm/js" EXHIBGEN_PAGE="$wasm/web"
export EXHIBGEN_ARTIFACTS="$wasm/test-artifacts"
status=0
node --test js/test/*.test.mjs || status=1
/usr/bin/python3 -m pytest -p no:cacheprovider -q web/test || status=1
exit "$status"
