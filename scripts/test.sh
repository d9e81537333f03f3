#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "== Linux: release program, unit and end-to-end tests"
cmake --workflow --preset release

echo "== Windows: the same end-to-end tests against exhibgen.exe under Wine"
scripts/windows-tests.sh

echo "== Linux under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset asan

echo "== Fuzzing the integer conversion and the name rules"
scripts/fuzz.sh 30

echo "== The Debian package"
scripts/package-check.sh build/release
