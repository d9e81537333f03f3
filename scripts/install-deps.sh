#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need
# and the machine lacks. Safe to run again: it installs nothing twice.
set -euo pipefail

packages=(
  cmake g++ make binutils             # the build; addr2line for call sites
  pkg-config                          # the library's consumer check
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  strace hyperfine time               # write calls per run; bench/run.sh
  clang libclang-rt-14-dev            # sanitizers and fuzzing
  g++-mingw-w64-x86-64 wine wine64    # the Windows program and its tests
  dpkg-dev file lintian man-db        # the Debian packages and their check
  python3-dev python3-pybind11 pybind11-dev  # the Python module, built for /usr/bin/python3
  python3-numpy python3-tqdm python3-pytest  # its run time and its tests
  python3-pandas                      # Summary.to_dataframe in its test
  python3-yaml                        # the test that reads CITATION.cff
  python3-setuptools python3-wheel python3-build python3-venv  # its sdist and wheel, pip install
  minizinc flatzinc                   # dzn files loaded by MiniZinc, solved by Gecode
  python3-dask python3-distributed    # sets made by a cluster's workers
  python3-torch                       # instances through a DataLoader
  python3-matplotlib                  # pictures of instances and sets
  python3-nbclient python3-ipykernel  # the example notebook, run end to end
  nodejs emscripten node-acorn        # the WebAssembly build (preset wasm), its optimiser, node
  node-typescript                     # the npm package's declarations, checked by tsc
  chromium chromium-driver python3-selenium python3-pil  # the page in headless Chromium
)
# npm packs the npm package; a node that is not Debian's may bring its own
# npm and refuse Debian's.
if ! command -v npm >/dev/null; then
  packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo=()
if ((EUID != 0)); then sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
