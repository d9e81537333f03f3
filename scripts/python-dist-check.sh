#!/usr/bin/env bash
# Checks the Python distribution as a user gets it, against what is
# installed rather than the build tree:
#   1. pip install . into a fresh virtual environment, then the pytest
#      suite against that installed package and exhibgen-tools verify of
#      the reference grid; pip uninstall then leaves the environment as it
#      was;
#   2. python3 -m build makes the sdist and, from the sdist alone, the
#      wheel;
#   3. the wheel installs into a second fresh environment and works.
# No Python package index is reached: the builds run without isolation,
# over Debian's setuptools, pybind11 and numpy (scripts/install-deps.sh),
# which the environments see through --system-site-packages.
#
#   scripts/python-dist-check.sh [BUILD_DIR]   (default build/release; its
#                                               program is what the tests
#                                               compare the module with)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
python=/usr/bin/python3

fail() {
  echo "python-dist-check: $*" >&2
  exit 1
}

[[ -f "$build/CMakeCache.txt" ]] || (cd "$root" && cmake --preset release >/dev/null)
build="$(cd "$build" && pwd)"
cmake --build "$build" --target exhibgen >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# No index, no cache and no bytecode in the source tree; nothing from the
# caller's PYTHONPATH.
unset PYTHONPATH
export PIP_NO_INDEX=1 PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1

# The files of the environment ENV, one path a line.
listing() {
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort)
}

# Runs the pytest suite in a folder of its own under the interpreter of
# ENV, and checks that the package it tests is ENV's.
suite() {  # ENV [PYTEST_ARG...]
  local env="$1" package
  shift
  package="$(cd "$work" && "$env/bin/python" -c 'import exhibgen; print(exhibgen.__file__)')"
  [[ "$package" == "$env"/lib/* ]] || fail "$env imports exhibgen from $package"
  (cd "$work" && EXHIBGEN_PROGRAM="$build/exhibgen" "$env/bin/python" -m pytest -q "$@")
}

# 1. From the source tree.
"$python" -m venv --system-site-packages "$work/env"
listing "$work/env" >"$work/before.txt"
start=$(date +%s%N)
"$work/env/bin/pip" install -q --no-build-isolation "$root"
(cd "$work" && "$work/env/bin/exhibgen-tools" verify "$root/docs/reference.json")
elapsed=$((($(date +%s%N) - start) / 1000000))
echo "python-dist-check: pip install . to a working exhibgen-tools in $((elapsed / 1000)).$(printf '%03d' $((elapsed % 1000))) s"
suite "$work/env" "$root/python/tests"
"$work/env/bin/pip" uninstall -q -y exhibgen
listing "$work/env" >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" >&2 ||
  fail "pip uninstall leaves the environment with other files than before pip install"
echo "python-dist-check: pip uninstall leaves the environment as it was"

# 2. The sdist, and the wheel that python3 -m build makes from it in a
# folder of its own: the sdist holds every source the build needs.
"$python" -m build --no-isolation --outdir "$work/dist" "$root" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "python3 -m build failed"; }
shopt -s nullglob
sdists=("$work"/dist/*.tar.gz)
wheels=("$work"/dist/*.whl)
shopt -u nullglob
((${#sdists[@]} == 1 && ${#wheels[@]} == 1)) || fail "python3 -m build made no sdist and wheel"
strays="$(tar -tzf "${sdists[0]}" | grep -E '/(build|dist|\.git)/|__pycache__' || true)"
[[ -z "$strays" ]] || fail "the sdist holds build products: $strays"
echo "python-dist-check: $(basename "${sdists[0]}") ($(stat -c %s "${sdists[0]}") bytes)"
echo "python-dist-check: $(basename "${wheels[0]}") ($(stat -c %s "${wheels[0]}") bytes), built from the sdist"

# 3. The wheel in a second environment.
"$python" -m venv --system-site-packages "$work/wheel-env"
"$work/wheel-env/bin/pip" install -q "${wheels[0]}"
"$work/wheel-env/bin/exhibgen-tools" show 1 2 >"$work/show.txt"
(cd "$work" && "$build/exhibgen" program.txt 1 2 >/dev/null)
cmp -s "$work/show.txt" "$work/program.txt" || fail "the wheel's exhibgen-tools show 1 2 differs"
suite "$work/wheel-env" "$root/python/tests/test_distribution.py" "$root/python/tests/test_reference.py"
echo "python-dist-check: passed"
