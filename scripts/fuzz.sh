#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each one for a
# bounded time, starting from its seed corpus in tests/fuzz/corpus/.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 30; or FUZZ_SECONDS)
#
# The build goes to build/fuzz (FUZZ_BUILD_DIR to change it). New inputs
# found while fuzzing go to build/fuzz/corpus/, never into the repository;
# a crash, a failed check or a sanitizer report is written to
# build/fuzz/artifacts/ and makes the script exit non-zero.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-${FUZZ_SECONDS:-30}}"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
targets=(convert_integer_fuzz file_name_fuzz parse_fuzz c_parse_fuzz bundle_lines_fuzz)

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed" >&2; exit 2; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root/tests/fuzz" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --parallel

status=0
for target in "${targets[@]}"; do
  corpus_name="${target%_fuzz}"
  work="$build/corpus/$corpus_name"
  artifacts="$build/artifacts/$corpus_name/"
  mkdir -p "$work" "$artifacts"
  echo "== $target for ${seconds}s"
  if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts" \
      "$work" "$root/tests/fuzz/corpus/$corpus_name" 2>"$build/$target.log"; then
    tail -n 40 "$build/$target.log" >&2
    echo "fuzz.sh: $target found a fault; the input is in $artifacts" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$build/$target.log" || true
  fi
done
exit "$status"
