#!/usr/bin/env bash
# Builds the Debian packages from a build directory, checks each with
# lintian, installs them all, checks the installed program and manual
# page, and removes them again.
#
#   scripts/package-check.sh [BUILD_DIR]      (default build/release)
#
# A BUILD_DIR that is not configured yet is configured first: build/release
# with its preset, any other as a release build of this source tree.
# Needs root (or sudo), cpack, dpkg-shlibdeps (dpkg-dev), lintian and man
# (man-db). lintian fails the check on any error or warning; info tags are
# shown. Refuses to run when one of the project's packages is installed
# already, so it never removes one that it did not install.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The packages that cmake/packaging.cmake can make.
known_packages=(exhibgen libexhibgen1 libexhibgen-dev python3-exhibgen)
sudo=()
((EUID == 0)) || sudo=(sudo)

fail() {
  echo "package-check: $*" >&2
  exit 1
}

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}

for name in "${known_packages[@]}"; do
  if is_installed "$name"; then
    fail "a package named $name is installed already; remove it first"
  fi
done

build="${1:-$root/build/release}"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  if [[ "$(realpath -m "$build")" == "$root/build/release" ]]; then
    (cd "$root" && cmake --preset release >/dev/null)
  else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
fi
build="$(cd "$build" && pwd)"
source_dir="$(sed -n 's/^exhibgen_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")"
[[ -n "$source_dir" ]] || source_dir="$root"

# cpack packs what the build made, as the package target would.
cmake --build "$build" --parallel >/dev/null
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
shopt -s nullglob
packages=("$build"/*.deb)
shopt -u nullglob
((${#packages[@]} > 0)) || fail "cpack made no .deb in $build"
names=()
for package in "${packages[@]}"; do
  name="$(dpkg-deb -f "$package" Package)"
  [[ " ${known_packages[*]} " == *" $name "* ]] ||
    fail "$package makes $name, which this check does not know; add it to known_packages"
  names+=("$name")
  echo "package: $package"
done
[[ " ${names[*]} " == *" exhibgen "* ]] || fail "cpack made no exhibgen package"

# Every package's changelog.gz is packaging/debian/changelog, whose latest
# entry must be the version packaged.
changelog_version="$(dpkg-parsechangelog -l "$source_dir/packaging/debian/changelog" -S Version)"
for package in "${packages[@]}"; do
  version="$(dpkg-deb -f "$package" Version)"
  [[ "$version" == "$changelog_version" ]] ||
    fail "$package is version $version, but packaging/debian/changelog begins with $changelog_version"
done

lint_failed=0
for package in "${packages[@]}"; do
  # lintian's note that it runs as root says nothing about the package.
  if ! lintian --fail-on error,warning --display-info "$package" \
      2> >(grep -v '^running with root privileges' >&2); then
    echo "package-check: lintian finds errors or warnings in $package" >&2
    lint_failed=1
  fi
done
((lint_failed == 0)) || exit 1
echo "lintian: no error or warning in ${#packages[@]} package(s)"

work="$(mktemp -d)"
installed=0
cleanup() {
  if ((installed)); then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq "${names[@]}" >/dev/null ||
      "${sudo[@]}" dpkg -r "${names[@]}" >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

installed=1
if command -v apt-get >/dev/null; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${packages[@]}" >/dev/null
else
  "${sudo[@]}" dpkg -i "${packages[@]}" >/dev/null
fi
for name in "${names[@]}"; do
  is_installed "$name" || fail "$name did not install"
done

# The program, as found on the PATH.
[[ "$(command -v exhibgen)" == /usr/bin/exhibgen ]] ||
  fail "exhibgen on the PATH is $(command -v exhibgen || echo nothing), not /usr/bin/exhibgen"
(cd "$work" && exhibgen out.txt 1 2 >stdout.bin)
printf 'out.txt\r\n1\r\n2\r\nout.txt' >"$work/stdout.expected"
printf '2 2\r\n8 8 \r\n13 11 \r\n6 6\r\n3 3\r\n0 2  \r\n2 0  \r\n' >"$work/out.expected"
cmp "$work/stdout.bin" "$work/stdout.expected" || fail "standard output of 'exhibgen out.txt 1 2' differs"
cmp "$work/out.txt" "$work/out.expected" || fail "the file of 'exhibgen out.txt 1 2' differs"
echo "program: exhibgen out.txt 1 2 gives the expected bytes"

# The manual page renders without a pager and without warnings.
page=/usr/share/man/man1/exhibgen.1.gz
[[ -f "$page" ]] || fail "$page is not installed"
MANPAGER=cat PAGER=cat MANWIDTH=80 man -l "$page" >"$work/man.txt" 2>"$work/man.err" </dev/null ||
  fail "man -l $page failed: $(cat "$work/man.err")"
[[ ! -s "$work/man.err" ]] || fail "man -l $page warned: $(cat "$work/man.err")"
for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
  grep -q "^$heading" "$work/man.txt" || fail "the manual page has no $heading section"
done
echo "manual: $page renders ($(wc -l <"$work/man.txt") lines)"

# Every document of the source tree, as it is there.
documents=0
while IFS= read -r document; do
  cmp -s "$source_dir/$document" "/usr/share/doc/exhibgen/$document" ||
    fail "$document is not installed as /usr/share/doc/exhibgen/$document"
  documents=$((documents + 1))
done < <(cd "$source_dir" && printf '%s\n' README.md LICENSE && find docs -type f)
echo "documents: $documents in /usr/share/doc/exhibgen"

# The library from the system's folders, as a project that uses it finds it.
if is_installed libexhibgen-dev; then
  cmake -S "$source_dir/tests/consumer" -B "$work/consumer" >/dev/null
  cmake --build "$work/consumer" >/dev/null
  "$work/consumer/consumer" 1 2 >"$work/consumer.txt"
  cmp "$work/consumer.txt" "$work/out.expected" || fail "the installed library's text differs"
  c++ -std=c++20 -o "$work/pkg-consumer" "$source_dir/tests/consumer/main.cc" \
    $(pkg-config --cflags --libs exhibgen)
  "$work/pkg-consumer" 1 2 | cmp - "$work/out.expected" || fail "pkg-config's build differs"
  echo "library: found by find_package and pkg-config, gives the program's bytes"
fi

# The shared library, known to the dynamic linker once installed, and a C
# program linked with it through pkg-config that runs without a search path.
if is_installed libexhibgen1; then
  # grep reads the whole cache listing: with -q it would stop at the match,
  # and ldconfig, still writing, would end on SIGPIPE and fail the pipeline.
  ldconfig -p | grep 'libexhibgen\.so\.1 ' >/dev/null || fail "the dynamic linker does not know libexhibgen.so.1"
  if is_installed libexhibgen-dev; then
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/c-consumer" \
      "$source_dir/tests/c/c_consumer.c" $(pkg-config --cflags --libs exhibgen)
    env -u LD_LIBRARY_PATH "$work/c-consumer" text 1 2 | cmp - "$work/out.expected" ||
      fail "the C program over libexhibgen.so.1 differs"
    "$work/c-consumer" refusals || fail "the C program's bad calls do not give their codes"
    echo "shared library: a C program linked through pkg-config gives the program's bytes"
  fi
fi

# The Python package: the command on the PATH and the module under the
# system's interpreter, whatever python3 comes first on the PATH.
if is_installed python3-exhibgen; then
  [[ "$(command -v exhibgen-tools)" == /usr/bin/exhibgen-tools ]] ||
    fail "exhibgen-tools on the PATH is $(command -v exhibgen-tools || echo nothing)"
  exhibgen-tools show 1 2 | cmp - "$work/out.expected" || fail "exhibgen-tools show 1 2 differs"
  (cd "$work" && /usr/bin/python3 -m exhibgen show 1 2) | cmp - "$work/out.expected" ||
    fail "python3 -m exhibgen show 1 2 differs"
  MANPAGER=cat PAGER=cat MANWIDTH=80 man -l /usr/share/man/man1/exhibgen-tools.1.gz \
    >/dev/null 2>"$work/man.err" </dev/null || fail "the manual page of exhibgen-tools fails"
  [[ ! -s "$work/man.err" ]] || fail "the manual page of exhibgen-tools warned: $(cat "$work/man.err")"
  echo "python: exhibgen-tools and python3 -m exhibgen give the program's bytes"
fi

cleanup
installed=0
trap - EXIT
for name in "${names[@]}"; do
  ! is_installed "$name" || fail "$name is still installed after the removal"
done
[[ ! -e /usr/bin/exhibgen ]] || fail "/usr/bin/exhibgen is still there after the removal"
! ldconfig -p | grep 'libexhibgen\.so' >/dev/null || fail "the dynamic linker still knows libexhibgen after the removal"
echo "package-check: passed (${names[*]})"
