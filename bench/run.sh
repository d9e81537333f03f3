#!/usr/bin/env bash
# Whole-run benchmark: exhibgen against c_limit, a C program that makes the
# same bytes through the same write calls and nothing else.
#
#   bench/run.sh            (BENCH_RUNS=500 timed runs per program,
#                            BENCH_BUILD_DIR=build/bench)
#
# Builds the release program twice (linked dynamically and with -static),
# and c_limit with -O2 -static; checks that they give the same bytes; then
# measures, for "PROGRAM out.txt 1 20":
#   wall time     hyperfine, median of BENCH_RUNS runs (target: at most
#                 1.10 times c_limit's)
#   peak memory   /usr/bin/time -v, maximum resident set (target: < 1 MB)
#   write calls   strace -c -f -e trace=write (865 expected: 4 to standard
#                 output, 2N^2 + 3N + 1 = 861 to the file)
# and runs the micro-benchmarks: the program's generator and layout, and the
# library against a plain C loop that makes the same bytes (generate plus
# to_text within 1.5 times the loop's time; parse) and its checked accessors
# against its spans (within 1.5 times); find_seeds against trying every seed
# (at most 1 s for n >= 3); generate_batch on each code path and on two
# threads against the serial chain of generate; and, through the Python
# package built beside the dynamic program, bench/batch_bench.py
# (generate_batch with one and two threads against the serial chain, and
# 1,000,000 instances of n = 20 into int8 arrays) and bench/sets_bench.py:
# batch of 5,000 instances with one and two threads against a shell loop
# over the static program, convert of 1,000 files in one call against 1,000
# calls, and the set's size on disk per format; bench/stats_bench.py:
# exhibgen-tools stats over bundles of 1,000 to 100,000 instances and a folder,
# with the command's peak memory; and bench/large_sets_bench.py:
# 1,000,000 instances of n = 20 written as a sharded set, verified and
# streamed, each with its peak memory, and load_all of a 100,000-instance
# bundle on the quick and the long road; and bench/force_plan_bench.py: a set
# of 2,500 to 20,000 members forced over a manifest that lists each file
# under another seed. Exits non-zero when the outputs
# differ or a write count is not 865; the time and memory targets are
# reported, not enforced, since they depend on the machine.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build/bench}"
runs="${BENCH_RUNS:-500}"
expected_writes=865

for tool in cmake cc hyperfine strace /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 2; }
done
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

configure_and_build() {  # DIR EXTRA_CMAKE_ARGS...
  local dir="$1"
  shift
  cmake -S "$root" -B "$dir" "${generator[@]}" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
    -DEXHIBGEN_TESTS=OFF -DEXHIBGEN_TEST_VARIANTS=OFF "$@" >/dev/null
  cmake --build "$dir" --parallel >/dev/null
}

echo "building in $build"
configure_and_build "$build/dynamic" -DEXHIBGEN_STATIC=OFF -DEXHIBGEN_BENCHMARKS=ON \
  -DEXHIBGEN_PYTHON=ON
configure_and_build "$build/static" -DEXHIBGEN_STATIC=ON
cc -O2 -static -std=c11 -Wall -Wextra -o "$build/c_limit" "$root/bench/c_limit.c"

names=("exhibgen, dynamic" "exhibgen, -static" "c_limit, -static")
programs=("$build/dynamic/exhibgen" "$build/static/exhibgen" "$build/c_limit")
limit_index=2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The comparison means something only if the outputs are the same.
for k in "${!programs[@]}"; do
  mkdir -p "$work/check$k"
  (cd "$work/check$k" && "${programs[$k]}" out.txt 1 20 >stdout.txt)
done
status=0
for k in "${!programs[@]}"; do
  if ! cmp -s "$work/check$k/stdout.txt" "$work/check$limit_index/stdout.txt" ||
     ! cmp -s "$work/check$k/out.txt" "$work/check$limit_index/out.txt"; then
    echo "run.sh: ${names[$k]} and c_limit write different bytes" >&2
    status=1
  fi
done

cd "$work"
commands=()
for program in "${programs[@]}"; do commands+=("$program out.txt 1 20"); done
hyperfine -N --warmup 50 --runs "$runs" --export-json "$work/times.json" "${commands[@]}" >/dev/null 2>&1 ||
  hyperfine --warmup 50 --runs "$runs" --export-json "$work/times.json" "${commands[@]}" >/dev/null
mapfile -t medians < <(grep -o '"median": *[0-9.eE+-]*' "$work/times.json" | sed 's/.*: *//')

peak_rss() {  # PROGRAM: the largest maximum resident set of three runs, in KB
  local best=0 rss
  for _ in 1 2 3; do
    rss="$(/usr/bin/time -v "$1" out.txt 1 20 2>&1 >/dev/null |
      awk -F': ' '/Maximum resident set size/ {print $2}')"
    ((rss > best)) && best="$rss"
  done
  echo "$best"
}

write_calls() {  # PROGRAM
  strace -c -f -e trace=write -o "$work/strace.txt" "$1" out.txt 1 20 >/dev/null
  awk '$NF == "write" {print $4}' "$work/strace.txt"
}

limit_median="${medians[$limit_index]}"
printf '\n%-20s %12s %12s %14s %8s\n' program "median ms" "x c_limit" "peak RSS KB" writes
for k in "${!programs[@]}"; do
  rss="$(peak_rss "${programs[$k]}")"
  writes="$(write_calls "${programs[$k]}")"
  awk -v name="${names[$k]}" -v m="${medians[$k]}" -v l="$limit_median" -v rss="$rss" -v w="$writes" \
    'BEGIN {printf "%-20s %12.3f %12.2f %14d %8s\n", name, m * 1000, m / l, rss, w}'
  if [[ "$writes" != "$expected_writes" ]]; then
    echo "run.sh: ${names[$k]} made $writes write calls, not $expected_writes" >&2
    status=1
  fi
done
echo
echo "targets: median at most 1.10 x c_limit; peak RSS under 1024 KB; $expected_writes writes"
echo "cpu: $(lscpu | awk -F': *' '/Model name/ {print $2; exit}')"

for micro in exhibgen_micro_benchmarks exhibgen_library_benchmarks exhibgen_find_seeds_benchmarks \
  exhibgen_batch_benchmarks; do
  echo
  "$build/dynamic/bench/$micro" --benchmark_min_time=0.2 2>/dev/null || status=1
done

python="$(awk -F= '/^Python3_EXECUTABLE:/ {print $2}' "$build/dynamic/CMakeCache.txt")"
echo
PYTHONPATH="$build/dynamic/python/stage" "$python" "$root/bench/batch_bench.py" || status=1
echo
PYTHONPATH="$build/dynamic/python/stage" "$python" "$root/bench/sets_bench.py" \
  --program "$build/static/exhibgen" || status=1
echo
PYTHONPATH="$build/dynamic/python/stage" "$python" "$root/bench/stats_bench.py" || status=1
PYTHONPATH="$build/dynamic/python/stage" "$python" "$root/bench/large_sets_bench.py" || status=1
echo
PYTHONPATH="$build/dynamic/python/stage" "$python" "$root/bench/force_plan_bench.py" || status=1
exit "$status"
