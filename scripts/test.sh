#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs all tests.
# Every leg runs, whatever the legs before it gave. The run ends with one
# line per leg, PASS or FAIL, the minutes and seconds it took and its
# title, then "N passed, M failed" counting the legs and the whole run's
# time; the status is non-zero when any leg failed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

results=()
passed=0
failed=0

# elapsed SECONDS: the time as minutes and seconds, such as " 3:07".
elapsed() {
  printf '%2d:%02d' $(($1 / 60)) $(($1 % 60))
}

# leg TITLE COMMAND [ARG...]: runs one leg and records how it ended and
# how long it took.
leg() {
  local title=$1 start=$SECONDS took
  shift
  echo "== $title"
  if "$@"; then
    took=$(elapsed $((SECONDS - start)))
    results+=("PASS  $took  $title")
    passed=$((passed + 1))
  else
    took=$(elapsed $((SECONDS - start)))
    results+=("FAIL  $took  $title")
    failed=$((failed + 1))
  fi
}

leg "Linux: release program, unit and end-to-end tests" cmake --workflow --preset release
leg "Library: installed, found by find_package and pkg-config, used as a subproject" \
  scripts/consumer-check.sh build/release
leg "Windows: the end-to-end tests against exhibgen.exe, the library's tests and a consumer under Wine" \
  scripts/windows-tests.sh
leg "Linux under AddressSanitizer and UndefinedBehaviorSanitizer" cmake --workflow --preset asan
leg "Fuzzing: the integer conversion, the name rules, the instance parser and its C entry point, the bundle reader" \
  scripts/fuzz.sh 30
leg "Debian packages: built, checked by lintian, installed and removed" scripts/package-check.sh build/release
leg "Python distribution: pip install, sdist and wheel, tested as installed" \
  scripts/python-dist-check.sh build/release
leg "WebAssembly: the npm package under node and the page in headless Chromium" \
  scripts/wasm-check.sh build/release

echo
printf '%s\n' "${results[@]}"
echo "$passed passed, $failed failed in $(elapsed $SECONDS)"
((failed == 0))
