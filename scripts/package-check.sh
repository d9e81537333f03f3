#!/usr/bin/env bash
# Builds the Debian package from a configured build directory, installs it,
# checks the installed program and manual page, and removes it again.
#
#   scripts/package-check.sh [BUILD_DIR]      (default build/release)
#
# Needs root (or sudo), cpack, dpkg-shlibdeps (dpkg-dev) and man (man-db).
# Refuses to run when a package named exhibgen is installed already, so it
# never removes one that it did not install.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
source_dir="$(sed -n 's/^exhibgen_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")"
[[ -n "$source_dir" ]] || source_dir="$root"
sudo=()
((EUID == 0)) || sudo=(sudo)

fail() {
  echo "package-check: $*" >&2
  exit 1
}

if dpkg-query -W -f='${Status}' exhibgen 2>/dev/null | grep -q "ok installed"; then
  fail "a package named exhibgen is installed already; remove it first"
fi

cmake --build "$build" --target exhibgen exhibgen_man_page >/dev/null
(cd "$build" && rm -f exhibgen_*.deb && cpack -G DEB >/dev/null)
packages=("$build"/exhibgen_*.deb)
((${#packages[@]} == 1)) && [[ -f "${packages[0]}" ]] || fail "cpack made no single exhibgen_*.deb in $build"
package="${packages[0]}"
echo "package: $package"

work="$(mktemp -d)"
installed=0
cleanup() {
  if ((installed)); then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq exhibgen >/dev/null ||
      "${sudo[@]}" dpkg -r exhibgen >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if command -v apt-get >/dev/null; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$package" >/dev/null
else
  "${sudo[@]}" dpkg -i "$package" >/dev/null
fi
installed=1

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

if [[ -f "$source_dir/README.md" ]]; then
  cmp -s "$source_dir/README.md" /usr/share/doc/exhibgen/README.md || fail "README.md is not installed"
  echo "readme: /usr/share/doc/exhibgen/README.md"
fi

cleanup
installed=0
trap - EXIT
[[ ! -e /usr/bin/exhibgen ]] || fail "/usr/bin/exhibgen is still there after the removal"
echo "package-check: passed"
